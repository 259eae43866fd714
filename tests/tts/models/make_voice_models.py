"""Writes tiny voice models whose first output echoes their inputs.

Usage: make_voice_models.py FOLDER

Writes FOLDER/single.onnx (a single-speaker voice) and FOLDER/multi.onnx (a
multi-speaker voice, which also takes sid).

Inputs as a voice model takes them: input int64 [1, N], input_lengths int64 [1],
scales float [3] and, for a multi-speaker model, sid int64 [1]. Output 0,
"output", of shape [1, 1, 1, K], holds the ids, the length, the three scales and
the speaker (when there is one) as floats, in that order. A second output,
"scales_again", repeats the scales so that tests see that output 0 is used.
"""
import os
import sys

import onnx
from onnx import TensorProto, helper


def write_model(output, multi):
    inputs = [
        helper.make_tensor_value_info("input", TensorProto.INT64, [1, "n"]),
        helper.make_tensor_value_info("input_lengths", TensorProto.INT64, [1]),
        helper.make_tensor_value_info("scales", TensorProto.FLOAT, [3]),
    ]
    if multi:
        inputs.append(helper.make_tensor_value_info("sid", TensorProto.INT64, [1]))

    nodes = [
        helper.make_node("Constant", [], ["flat_shape"],
                         value=helper.make_tensor("flat", TensorProto.INT64, [1], [-1])),
        helper.make_node("Reshape", ["input", "flat_shape"], ["ids_flat"]),
        helper.make_node("Cast", ["ids_flat"], ["ids_float"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["input_lengths"], ["length_float"], to=TensorProto.FLOAT),
    ]
    parts = ["ids_float", "length_float", "scales"]
    if multi:
        nodes.append(helper.make_node("Cast", ["sid"], ["sid_float"], to=TensorProto.FLOAT))
        parts.append("sid_float")
    nodes += [
        helper.make_node("Concat", parts, ["echo"], axis=0),
        helper.make_node("Constant", [], ["audio_shape"],
                         value=helper.make_tensor("shape", TensorProto.INT64, [4], [1, 1, 1, -1])),
        helper.make_node("Reshape", ["echo", "audio_shape"], ["output"]),
        helper.make_node("Identity", ["scales"], ["scales_again"]),
    ]
    outputs = [
        helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, 1, "k"]),
        helper.make_tensor_value_info("scales_again", TensorProto.FLOAT, [3]),
    ]
    graph = helper.make_graph(nodes, "echo_voice", inputs, outputs)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, output)


if __name__ == "__main__":
    folder = sys.argv[1]
    write_model(os.path.join(folder, "single.onnx"), multi=False)
    write_model(os.path.join(folder, "multi.onnx"), multi=True)
