"""Writes a translation model folder of the Opus-MT shape with random weights.

Usage: make_opus_shape_model.py <folder>

6 encoder and 6 decoder layers, d_model 512, 8 heads, feed-forward 2048, a
vocabulary of 58,101 entries (</s> = 0, <unk> = 1, <pad> = 58100), exported as
an encoder and a merged decoder (use_cache_branch) with the input and output
names the program uses, plus a Unigram tokenizer.json and a config.json.
Random weights never choose </s>, so every group decodes to its step limit.
"""

import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

LAYERS, HEADS, D, FF, VOCAB, POSITIONS = 6, 8, 512, 2048, 58101, 512
HS = D // HEADS
EOS, UNK, PAD = 0, 1, VOCAB - 1
rng = np.random.default_rng(11)


class Graph:
    def __init__(self):
        self.nodes, self.inits, self.count = [], [], 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def op(self, kind, inputs, hint=None, **attrs):
        out = self.name(hint or kind.lower())
        self.nodes.append(helper.make_node(kind, inputs, [out], **attrs))
        return out

    def const(self, value, dtype=np.float32, hint="c"):
        name = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(value, dtype=dtype), name))
        return name

    def weight(self, *shape, hint="w"):
        return self.const(rng.standard_normal(shape, dtype=np.float32) * 0.05, hint=hint)


def layer_norm(g, x):
    return g.op("LayerNormalization", [x, g.const(np.ones(D)), g.const(np.zeros(D))], axis=-1)


def heads(g, x):
    # [N, T, D] -> [N, H, T, HS]
    r = g.op("Reshape", [x, g.const([0, 0, HEADS, HS], np.int64)])
    return g.op("Transpose", [r], perm=[0, 2, 1, 3])


def projection(g, x, weights):
    w, b = weights
    return g.op("Add", [g.op("MatMul", [x, w]), b])


def attention_weights(g):
    return [(g.weight(D, D), g.const(np.zeros(D))) for _ in range(4)]


def attend(g, q, k, v, bias, out_weights):
    scores = g.op("MatMul", [q, g.op("Transpose", [k], perm=[0, 1, 3, 2])])
    scores = g.op("Mul", [scores, g.const(1.0 / math.sqrt(HS))])
    if bias is not None:
        scores = g.op("Add", [scores, bias])
    context = g.op("MatMul", [g.op("Softmax", [scores], axis=-1), v])
    merged = g.op("Reshape", [g.op("Transpose", [context], perm=[0, 2, 1, 3]), g.const([0, 0, D], np.int64)])
    return projection(g, merged, out_weights)


def feed_forward(g, x):
    hidden = g.op("Relu", [projection(g, x, (g.weight(D, FF), g.const(np.zeros(FF))))])
    return projection(g, hidden, (g.weight(FF, D), g.const(np.zeros(D))))


def mask_bias(g, mask):
    m = g.op("Cast", [mask], to=TensorProto.FLOAT)
    b = g.op("Mul", [g.op("Sub", [g.const(1.0), m]), g.const(-1e4)])
    return g.op("Unsqueeze", [b, g.const([1, 2], np.int64)])


def save(g, inputs, outputs, name, path):
    graph = helper.make_graph(g.nodes, name, inputs, outputs, g.inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.save(model, path)


def encoder(path, embedding, positions):
    g = Graph()
    g.inits += [numpy_helper.from_array(embedding, "embedding"), numpy_helper.from_array(positions, "positions")]
    length = g.op("Gather", [g.op("Shape", ["input_ids"]), g.const([1], np.int64)], axis=0)
    pos = g.op("Slice", ["positions", g.const([0], np.int64), length, g.const([0], np.int64)])
    x = g.op("Add", [g.op("Mul", [g.op("Gather", ["embedding", "input_ids"]), g.const(math.sqrt(D))]), pos])
    bias = mask_bias(g, "attention_mask")
    for _ in range(LAYERS):
        wq, wk, wv, wo = attention_weights(g)
        a = attend(g, heads(g, projection(g, x, wq)), heads(g, projection(g, x, wk)),
                   heads(g, projection(g, x, wv)), bias, wo)
        x = layer_norm(g, g.op("Add", [x, a]))
        x = layer_norm(g, g.op("Add", [x, feed_forward(g, x)]))
    g.nodes.append(helper.make_node("Identity", [x], ["last_hidden_state"]))
    save(g,
         [helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "length"]),
          helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "length"])],
         [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, ["batch", "length", D])],
         "encoder", path)


def past(i, kind, part):
    return f"past_key_values.{i}.{kind}.{part}"


def decoder(path, embedding, positions):
    g = Graph()
    g.inits += [numpy_helper.from_array(embedding, "embedding"), numpy_helper.from_array(positions, "positions"),
                numpy_helper.from_array(np.ascontiguousarray(embedding.T), "lm_head"),
                numpy_helper.from_array(np.zeros(VOCAB, dtype=np.float32), "logits_bias")]
    cross = [(attention_weights(g), None) for _ in range(LAYERS)]

    def branch(cached):
        b = Graph()
        b.count = 100000 if cached else 200000
        outs = []
        if cached:
            shape = b.op("Shape", [past(0, "decoder", "key")])
            outs.append(b.op("Gather", [shape, b.const([2], np.int64)], axis=0))
        else:
            outs.append(b.op("Identity", [b.const([0], np.int64)]))
        for i in range(LAYERS):
            for part in ("key", "value"):
                if cached:
                    outs.append(b.op("Identity", [past(i, "decoder", part)]))
                else:
                    outs.append(b.op("Slice", [past(i, "decoder", part), b.const([0], np.int64),
                                               b.const([0], np.int64), b.const([2], np.int64)]))
            wq, wk, wv, wo = cross[i][0]
            if cached:
                outs += [b.op("Identity", [past(i, "encoder", "key")]), b.op("Identity", [past(i, "encoder", "value")])]
            else:
                outs += [heads(b, projection(b, "encoder_hidden_states", wk)),
                         heads(b, projection(b, "encoder_hidden_states", wv))]
        kinds = ["position"] + ["cache"] * (4 * LAYERS)
        graph = helper.make_graph(
            b.nodes, "cached" if cached else "first", [],
            [helper.make_tensor_value_info(o, TensorProto.INT64 if k == "position" else TensorProto.FLOAT,
                                           [1] if k == "position" else ["batch", HEADS, "t", HS])
             for o, k in zip(outs, kinds)], b.inits)
        return graph

    if_outputs = ["step_position"]
    for i in range(LAYERS):
        if_outputs += [f"prefix_key_{i}", f"prefix_value_{i}", f"present.{i}.encoder.key", f"present.{i}.encoder.value"]
    g.nodes.append(helper.make_node("If", ["use_cache_branch"], if_outputs,
                                    then_branch=branch(True), else_branch=branch(False)))
    end = g.op("Add", ["step_position", g.const([1], np.int64)])
    pos = g.op("Slice", ["positions", "step_position", end, g.const([0], np.int64)])
    x = g.op("Add", [g.op("Mul", [g.op("Gather", ["embedding", "input_ids"]), g.const(math.sqrt(D))]), pos])
    bias = mask_bias(g, "encoder_attention_mask")
    outputs = []
    for i in range(LAYERS):
        wq, wk, wv, wo = attention_weights(g)
        k = g.op("Concat", [f"prefix_key_{i}", heads(g, projection(g, x, wk))], axis=2)
        v = g.op("Concat", [f"prefix_value_{i}", heads(g, projection(g, x, wv))], axis=2)
        g.nodes.append(helper.make_node("Identity", [k], [f"present.{i}.decoder.key"]))
        g.nodes.append(helper.make_node("Identity", [v], [f"present.{i}.decoder.value"]))
        a = attend(g, heads(g, projection(g, x, wq)), k, v, None, wo)
        x = layer_norm(g, g.op("Add", [x, a]))
        cq, _, _, co = cross[i][0]
        c = attend(g, heads(g, projection(g, x, cq)), f"present.{i}.encoder.key", f"present.{i}.encoder.value",
                   bias, co)
        x = layer_norm(g, g.op("Add", [x, c]))
        x = layer_norm(g, g.op("Add", [x, feed_forward(g, x)]))
    g.nodes.append(helper.make_node("Add", [g.op("MatMul", [x, "lm_head"]), "logits_bias"], ["logits"]))

    inputs = [helper.make_tensor_value_info("encoder_attention_mask", TensorProto.INT64, ["batch", "source"]),
              helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", 1]),
              helper.make_tensor_value_info("encoder_hidden_states", TensorProto.FLOAT, ["batch", "source", D])]
    for i in range(LAYERS):
        for kind in ("decoder", "encoder"):
            for part in ("key", "value"):
                inputs.append(helper.make_tensor_value_info(past(i, kind, part), TensorProto.FLOAT,
                                                            ["batch", HEADS, f"{kind}_length", HS]))
    inputs.append(helper.make_tensor_value_info("use_cache_branch", TensorProto.BOOL, [1]))
    outs = [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["batch", 1, VOCAB])]
    for i in range(LAYERS):
        for kind in ("decoder", "encoder"):
            for part in ("key", "value"):
                outs.append(helper.make_tensor_value_info(f"present.{i}.{kind}.{part}", TensorProto.FLOAT,
                                                          ["batch", HEADS, "t", HS]))
    save(g, inputs, outs, "decoder", path)


def tokenizer(path):
    letters = "abcdefghijklmnopqrstuvwxyz"
    pieces, seen = [], set()
    for c in letters + ".,'":
        for p in ("\u2581" + c, c):
            pieces.append(p)
            seen.add(p)
    while len(pieces) < VOCAB - 3:
        size = int(rng.integers(2, 7))
        p = "".join(letters[int(i)] for i in rng.integers(0, 26, size))
        if rng.random() < 0.5:
            p = "\u2581" + p
        if p not in seen:
            seen.add(p)
            pieces.append(p)
    vocab = [["</s>", 0.0], ["<unk>", 0.0]] + [[p, float(-2 - len(p) * 0.5 - rng.random())] for p in pieces]
    vocab.append(["<pad>", 0.0])
    special = lambda i, t: {"id": i, "content": t, "single_word": False, "lstrip": False, "rstrip": False,
                            "normalized": False, "special": True}
    document = {
        "version": "1.0", "truncation": None, "padding": None,
        "added_tokens": [special(EOS, "</s>"), special(UNK, "<unk>"), special(PAD, "<pad>")],
        "normalizer": {"type": "Precompiled", "precompiled_charsmap": None},
        "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 0}},
                     {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "special_tokens": {"</s>": {"id": "</s>", "ids": [EOS], "tokens": ["</s>"]}}},
        "decoder": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "model": {"type": "Unigram", "unk_id": UNK, "vocab": vocab, "byte_fallback": False},
    }
    with open(path, "w", encoding="utf-8") as out:
        json.dump(document, out, ensure_ascii=False)


def main():
    folder = sys.argv[1]
    os.makedirs(os.path.join(folder, "onnx"), exist_ok=True)
    embedding = rng.standard_normal((VOCAB, D), dtype=np.float32) * 0.05
    positions = rng.standard_normal((POSITIONS, D), dtype=np.float32) * 0.05
    encoder(os.path.join(folder, "onnx", "encoder_model_quantized.onnx"), embedding, positions)
    decoder(os.path.join(folder, "onnx", "decoder_model_merged_quantized.onnx"), embedding, positions)
    tokenizer(os.path.join(folder, "tokenizer.json"))
    config = {"pad_token_id": PAD, "decoder_start_token_id": PAD, "eos_token_id": EOS, "decoder_layers": LAYERS,
              "decoder_attention_heads": HEADS, "d_model": D, "max_position_embeddings": POSITIONS,
              "vocab_size": VOCAB, "model_type": "marian"}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(config, out)


if __name__ == "__main__":
    main()
