"""Writes a translation model folder of the Opus-MT shape with random weights.

Usage: make_opus_shape_model.py <folder> [--int8] [--small]

6 encoder and 6 decoder layers, d_model 512, 8 heads, feed-forward 2048, a
vocabulary of 58,101 entries (</s> = 0, <unk> = 1, <pad> = 58100), written as
the model hub's exports are: an encoder, and a merged decoder whose graph is
one If on use_cache_branch over shared outer initializers. Its else branch is
the whole decoder without a cache (it computes the cross-attention keys and
values from encoder_hidden_states); its then branch is the whole decoder that
extends the past keys and values and passes the cross-attention cache on
through Identity nodes. Also a Unigram tokenizer.json and a config.json.

--int8 stores the weights as dynamic quantization does: every MatMul over a
weight becomes DynamicQuantizeLinear, MatMulInteger over int8 weights, Cast
and a scale, and the embedding is uint8 read through DequantizeLinear.
--small makes 2 layers, d_model 16, 2 heads, feed-forward 32 and 300 entries
(for tests). </s> always scores far below the other entries, so every group
decodes to its step limit.
"""

import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SMALL = "--small" in sys.argv
INT8 = "--int8" in sys.argv
if SMALL:
    LAYERS, HEADS, D, FF, VOCAB, POSITIONS = 2, 2, 16, 32, 300, 512
else:
    LAYERS, HEADS, D, FF, VOCAB, POSITIONS = 6, 8, 512, 2048, 58101, 512
HS = D // HEADS
EOS, UNK, PAD = 0, 1, VOCAB - 1
rng = np.random.default_rng(11)


class Graph:
    """Nodes and initializers of one graph; names are unique across graphs."""

    count = 0

    def __init__(self):
        self.nodes, self.inits = [], []

    def name(self, hint):
        Graph.count += 1
        return f"{hint}_{Graph.count}"

    def op(self, kind, inputs, hint=None, **attrs):
        out = self.name(hint or kind.lower())
        self.nodes.append(helper.make_node(kind, inputs, [out], **attrs))
        return out

    def ops(self, kind, inputs, count, **attrs):
        outs = [self.name(kind.lower()) for _ in range(count)]
        self.nodes.append(helper.make_node(kind, inputs, outs, **attrs))
        return outs

    def const(self, value, dtype=np.float32, hint="c"):
        name = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(value, dtype=dtype), name))
        return name


class Weights:
    """The weights of one model, stored in its outer graph, float or int8."""

    def __init__(self, graph):
        self.graph = graph

    def matrix(self, rows, columns):
        value = rng.standard_normal((rows, columns), dtype=np.float32) * 0.05
        if not INT8:
            return ("float", self.graph.const(value, hint="w"))
        scale = float(np.abs(value).max()) / 127
        quantized = np.clip(np.round(value / scale), -127, 127).astype(np.int8)
        return ("int8", self.graph.const(quantized, np.int8, hint="w_quantized"),
                self.graph.const(np.float32(scale), hint="w_scale"), self.graph.const(np.int8(0), np.int8, hint="w_zero"))

    def table(self, value):
        if not INT8:
            return ("float", self.graph.const(value, hint="table"))
        low, high = float(value.min()), float(value.max())
        scale = (high - low) / 255
        zero = int(round(-low / scale))
        quantized = np.clip(np.round(value / scale) + zero, 0, 255).astype(np.uint8)
        return ("uint8", self.graph.const(quantized, np.uint8, hint="table_quantized"),
                self.graph.const(np.float32(scale), hint="table_scale"),
                self.graph.const(np.uint8(zero), np.uint8, hint="table_zero"))

    def vector(self, size, value=0.0):
        return self.graph.const(np.full(size, value, dtype=np.float32), hint="b")


def matmul(g, x, weight):
    if weight[0] == "float":
        return g.op("MatMul", [x, weight[1]])
    _, quantized, scale, zero = weight
    x_quantized, x_scale, x_zero = g.ops("DynamicQuantizeLinear", [x], 3)
    product = g.op("MatMulInteger", [x_quantized, quantized, x_zero, zero])
    return g.op("Mul", [g.op("Cast", [product], to=TensorProto.FLOAT), g.op("Mul", [x_scale, scale])])


def lookup(g, table, ids):
    if table[0] == "float":
        return g.op("Gather", [table[1], ids])
    _, quantized, scale, zero = table
    return g.op("DequantizeLinear", [g.op("Gather", [quantized, ids]), scale, zero])


def projection(g, x, weights):
    w, b = weights
    return g.op("Add", [matmul(g, x, w), b])


def layer_norm(g, x, norm):
    return g.op("LayerNormalization", [x, norm[0], norm[1]], axis=-1)


def heads(g, x):
    # [N, T, D] -> [N, H, T, HS]
    r = g.op("Reshape", [x, g.const([0, 0, HEADS, HS], np.int64)])
    return g.op("Transpose", [r], perm=[0, 2, 1, 3])


def attend(g, q, k, v, bias, out_weights):
    scores = g.op("MatMul", [q, g.op("Transpose", [k], perm=[0, 1, 3, 2])])
    scores = g.op("Mul", [scores, g.const(1.0 / math.sqrt(HS))])
    if bias is not None:
        scores = g.op("Add", [scores, bias])
    context = g.op("MatMul", [g.op("Softmax", [scores], axis=-1), v])
    merged = g.op("Reshape", [g.op("Transpose", [context], perm=[0, 2, 1, 3]), g.const([0, 0, D], np.int64)])
    return projection(g, merged, out_weights)


def mask_bias(g, mask):
    m = g.op("Cast", [mask], to=TensorProto.FLOAT)
    b = g.op("Mul", [g.op("Sub", [g.const(1.0), m]), g.const(-1e4)])
    return g.op("Unsqueeze", [b, g.const([1, 2], np.int64)])


def new_layer(w, cross):
    layer = {
        "attention": [(w.matrix(D, D), w.vector(D)) for _ in range(4)],
        "ff": [(w.matrix(D, FF), w.vector(FF)), (w.matrix(FF, D), w.vector(D))],
        "norms": [(w.vector(D, 1.0), w.vector(D)) for _ in range(3 if cross else 2)],
    }
    if cross:
        layer["cross"] = [(w.matrix(D, D), w.vector(D)) for _ in range(4)]
    return layer


def feed_forward(g, x, ff):
    hidden = g.op("Relu", [projection(g, x, ff[0])])
    return projection(g, hidden, ff[1])


def save(g, inputs, outputs, name, path):
    graph = helper.make_graph(g.nodes, name, inputs, outputs, g.inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.save(model, path)


def embedded(g, embedding, positions, ids, start):
    end = g.op("Add", [start, g.const([1], np.int64)]) if start is not None else None
    if start is None:
        length = g.op("Gather", [g.op("Shape", [ids]), g.const([1], np.int64)], axis=0)
        pos = g.op("Slice", [positions, g.const([0], np.int64), length, g.const([0], np.int64)])
    else:
        pos = g.op("Slice", [positions, start, end, g.const([0], np.int64)])
    return g.op("Add", [g.op("Mul", [lookup(g, embedding, ids), g.const(math.sqrt(D))]), pos])


def encoder(path):
    g = Graph()
    w = Weights(g)
    embedding = w.table(rng.standard_normal((VOCAB, D), dtype=np.float32) * 0.05)
    positions = g.const(rng.standard_normal((POSITIONS, D), dtype=np.float32) * 0.05, hint="positions")
    x = embedded(g, embedding, positions, "input_ids", None)
    bias = mask_bias(g, "attention_mask")
    for _ in range(LAYERS):
        layer = new_layer(w, cross=False)
        wq, wk, wv, wo = layer["attention"]
        a = attend(g, heads(g, projection(g, x, wq)), heads(g, projection(g, x, wk)),
                   heads(g, projection(g, x, wv)), bias, wo)
        x = layer_norm(g, g.op("Add", [x, a]), layer["norms"][0])
        x = layer_norm(g, g.op("Add", [x, feed_forward(g, x, layer["ff"])]), layer["norms"][1])
    g.nodes.append(helper.make_node("Identity", [x], ["last_hidden_state"]))
    save(g,
         [helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "length"]),
          helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "length"])],
         [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, ["batch", "length", D])],
         "encoder", path)


def past(i, kind, part):
    return f"past_key_values.{i}.{kind}.{part}"


def present(i, kind, part):
    return f"present.{i}.{kind}.{part}"


def cache_info(name):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["batch", HEADS, "length", HS])


def produced_as(g, value, name):
    """Renames a value that no node reads yet to the given name."""
    for node in g.nodes:
        for i, output in enumerate(node.output):
            if output == value:
                node.output[i] = name
                return
    raise ValueError(value)


def decoder_branch(cached, embedding, positions, lm_head, logits_bias, layers):
    """One whole decoder as an If branch over the outer graph's weights."""
    b = Graph()
    suffix = "cached" if cached else "first"
    if cached:
        shape = b.op("Shape", [past(0, "decoder", "key")])
        start = b.op("Gather", [shape, b.const([2], np.int64)], axis=0)
    else:
        start = b.const([0], np.int64)
    x = embedded(b, embedding, positions, "input_ids", start)
    bias = mask_bias(b, "encoder_attention_mask")
    outputs = []
    for i, layer in enumerate(layers):
        wq, wk, wv, wo = layer["attention"]
        k, v = heads(b, projection(b, x, wk)), heads(b, projection(b, x, wv))
        if cached:
            k = b.op("Concat", [past(i, "decoder", "key"), k], axis=2)
            v = b.op("Concat", [past(i, "decoder", "value"), v], axis=2)
        cq, ck, cv, co = layer["cross"]
        if cached:
            cross_k, cross_v = past(i, "encoder", "key"), past(i, "encoder", "value")
        else:
            cross_k = heads(b, projection(b, "encoder_hidden_states", ck))
            cross_v = heads(b, projection(b, "encoder_hidden_states", cv))
        names = {}
        for kind, part, value in (("decoder", "key", k), ("decoder", "value", v),
                                  ("encoder", "key", cross_k), ("encoder", "value", cross_v)):
            names[(kind, part)] = f"{present(i, kind, part)}_{suffix}"
            if kind == "encoder" and cached:
                # The past cross-attention cache leaves the branch as a copy.
                b.nodes.append(helper.make_node("Identity", [value], [names[(kind, part)]]))
            else:
                produced_as(b, value, names[(kind, part)])
        outputs += [names[("decoder", "key")], names[("decoder", "value")],
                    names[("encoder", "key")], names[("encoder", "value")]]
        a = attend(b, heads(b, projection(b, x, wq)), names[("decoder", "key")], names[("decoder", "value")], None, wo)
        x = layer_norm(b, b.op("Add", [x, a]), layer["norms"][0])
        c = attend(b, heads(b, projection(b, x, cq)), names[("encoder", "key")], names[("encoder", "value")], bias, co)
        x = layer_norm(b, b.op("Add", [x, c]), layer["norms"][1])
        x = layer_norm(b, b.op("Add", [x, feed_forward(b, x, layer["ff"])]), layer["norms"][2])
    logits = f"logits_{suffix}"
    b.nodes.append(helper.make_node("Add", [matmul(b, x, lm_head), logits_bias], [logits]))
    graph_outputs = [helper.make_tensor_value_info(logits, TensorProto.FLOAT, ["batch", 1, VOCAB])]
    graph_outputs += [cache_info(name) for name in outputs]
    return helper.make_graph(b.nodes, suffix, [], graph_outputs, b.inits)


def decoder(path):
    g = Graph()
    w = Weights(g)
    embedding = w.table(rng.standard_normal((VOCAB, D), dtype=np.float32) * 0.05)
    positions = g.const(rng.standard_normal((POSITIONS, D), dtype=np.float32) * 0.05, hint="positions")
    lm_head = w.matrix(D, VOCAB)
    # </s> never wins, so every group decodes to its step limit.
    never_end = np.zeros(VOCAB, dtype=np.float32)
    never_end[EOS] = -1e4
    logits_bias = g.const(never_end, hint="logits_bias")
    layers = [new_layer(w, cross=True) for _ in range(LAYERS)]
    branches = [decoder_branch(cached, embedding, positions, lm_head, logits_bias, layers) for cached in (True, False)]

    if_outputs = ["logits"]
    for i in range(LAYERS):
        if_outputs += [present(i, "decoder", "key"), present(i, "decoder", "value"),
                       present(i, "encoder", "key"), present(i, "encoder", "value")]
    g.nodes.append(helper.make_node("If", ["use_cache_branch"], if_outputs,
                                    then_branch=branches[0], else_branch=branches[1]))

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
    outs += [cache_info(name) for name in if_outputs[1:]]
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
    encoder(os.path.join(folder, "onnx", "encoder_model_quantized.onnx"))
    decoder(os.path.join(folder, "onnx", "decoder_model_merged_quantized.onnx"))
    tokenizer(os.path.join(folder, "tokenizer.json"))
    config = {"pad_token_id": PAD, "decoder_start_token_id": PAD, "eos_token_id": EOS, "decoder_layers": LAYERS,
              "decoder_attention_heads": HEADS, "d_model": D, "max_position_embeddings": POSITIONS,
              "vocab_size": VOCAB, "model_type": "marian"}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(config, out)


if __name__ == "__main__":
    main()
