"""Writes a voice of a low-quality Piper voice's size with random weights.

Usage: make_voice_shape_model.py <folder>

Writes <folder>/voice.onnx (about 60 MB) and <folder>/voice.onnx.json. The
model takes the inputs a voice takes (input, input_lengths, scales) and does
work of the order of a small voice: every id becomes 2 frames of 384 channels,
100 dense layers run over every frame, and each frame becomes 256 samples at
16,000 Hz. So a text of N ids gives N * 512 samples (a 160-character chunk, about
330 ids, gives about 10.6 seconds). Output 0 is "output"
[1, 1, 1, samples].
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB, CHANNELS, LAYERS, FRAMES_PER_ID, HOP = 256, 384, 100, 2, 256
rng = np.random.default_rng(7)


def weight(name, shape, scale):
    return numpy_helper.from_array((rng.standard_normal(shape) * scale).astype(np.float32), name)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    inits = [
        weight("embedding", [VOCAB, CHANNELS], 1.0),
        numpy_helper.from_array(np.array([1, FRAMES_PER_ID], np.int64), "repeats"),
        numpy_helper.from_array(np.array([-1, CHANNELS], np.int64), "frames_shape"),
        numpy_helper.from_array(np.array([1, 1, 1, -1], np.int64), "audio_shape"),
        numpy_helper.from_array(np.array([0], np.int64), "axis0"),
        weight("to_samples", [CHANNELS, HOP], 1.0 / np.sqrt(CHANNELS)),
    ]
    nodes = [
        helper.make_node("Squeeze", ["input", "axis0"], ["ids"]),
        helper.make_node("Gather", ["embedding", "ids"], ["embedded"]),
        helper.make_node("Tile", ["embedded", "repeats"], ["tiled"]),
        helper.make_node("Reshape", ["tiled", "frames_shape"], ["h0"]),
    ]
    for i in range(LAYERS):
        inits.append(weight(f"w{i}", [CHANNELS, CHANNELS], 1.0 / np.sqrt(CHANNELS)))
        nodes.append(helper.make_node("MatMul", [f"h{i}", f"w{i}"], [f"m{i}"]))
        nodes.append(helper.make_node("Tanh", [f"m{i}"], [f"h{i + 1}"]))
    nodes += [
        helper.make_node("MatMul", [f"h{LAYERS}", "to_samples"], ["frames"]),
        helper.make_node("ReduceSum", ["scales"], ["scale_sum"], keepdims=1),
        helper.make_node("Mul", ["frames", "scale_sum"], ["scaled"]),
        helper.make_node("Reshape", ["scaled", "audio_shape"], ["output"]),
    ]
    graph = helper.make_graph(
        nodes, "voice_shape",
        [helper.make_tensor_value_info("input", TensorProto.INT64, [1, "n"]),
         helper.make_tensor_value_info("input_lengths", TensorProto.INT64, [1]),
         helper.make_tensor_value_info("scales", TensorProto.FLOAT, [3])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, 1, "samples"])],
        inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.save(model, os.path.join(folder, "voice.onnx"))

    # Symbols of a plain IPA text, each with one id, plus the fixed ones.
    symbols = " ,.?!abdefhijklmnoprstuvwzæðŋɐɑɔəɛɜɡɪɹɾʃʊʌʒʔˈˌːθ"
    id_map = {"_": [0], "^": [1], "$": [2]}
    for i, symbol in enumerate(symbols):
        id_map[symbol] = [3 + i]
    description = {
        "audio": {"sample_rate": 16000, "quality": "low"},
        "espeak": {"voice": "en-us"},
        "inference": {"noise_scale": 0.667, "length_scale": 1, "noise_w": 0.8},
        "num_speakers": 1,
        "phoneme_id_map": id_map,
    }
    with open(os.path.join(folder, "voice.onnx.json"), "w", encoding="utf-8") as out:
        json.dump(description, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
