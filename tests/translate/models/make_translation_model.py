"""Writes a tiny translation model folder for the tests.

Usage: make_translation_model.py <folder> [--variant echo|endless|flat-logits|flat-cache|six-positions]

The folder gets onnx/encoder_model_quantized.onnx,
onnx/decoder_model_merged_quantized.onnx, tokenizer.json and config.json,
shaped like an exported Opus-MT model: 2 decoder layers, 2 heads, d_model 8
(head size 4), ids </s> = 0 (end), <unk> = 1, <pad> = 2 (also the start
token), then the one-letter words "▁a" .. "▁z" (3 .. 28) and the letters
"a" .. "z" (29 .. 54).

The "echo" decoder answers a row's words in reverse order: at position p it
emits source token len - 2 - p (len = the row's attention-mask count, so the
last real word first), then </s>. It takes the source tokens from the encoder
output at step 0 and from the cross-attention cache afterwards, and the
position from the length of its own key cache, so a cache that is not fed
back, a wrong mask or lost padding changes the answer. When the token fed in
is not the one it emitted last, it emits "▁x" instead. <pad> always has the
highest score, so a decoder loop that picks it is caught too.

"endless" always emits "▁a" (never </s>); "flat-logits" returns logits of
shape [V]; "flat-cache" returns a decoder key cache of rank 3; "six-positions"
has an encoder that fails inside the runtime for inputs of more than six
tokens.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

LAYERS, HEADS, HEAD_SIZE, D_MODEL = 2, 2, 4, 8
EOS, UNK, PAD = 0, 1, 2
LETTERS = "abcdefghijklmnopqrstuvwxyz"
VOCAB = 3 + 2 * len(LETTERS)
MARK = 3 + LETTERS.index("x")


def const(name, value, dtype):
    return numpy_helper.from_array(np.array(value, dtype=dtype), name)


def encoder(variant):
    nodes, position_nodes = [], []
    hidden = "last_hidden_state"
    initializers = [const("axis2", [2], np.int64), const("zero", 0.0, np.float32)]
    if variant == "six-positions":
        # A position table of six rows: longer inputs fail inside the runtime.
        hidden = "hidden_without_positions"
        position_nodes = [
            helper.make_node("Shape", ["input_ids"], ["ids_shape"]),
            helper.make_node("Gather", ["ids_shape", "one_index"], ["length"], axis=0),
            helper.make_node("Range", ["zero_i", "length", "one_i"], ["positions"]),
            helper.make_node("Gather", ["position_table", "positions"], ["position_rows"], axis=0),
            helper.make_node("Add", [hidden, "position_rows"], ["last_hidden_state"]),
        ]
        initializers += [const("one_index", 1, np.int64), const("zero_i", 0, np.int64), const("one_i", 1, np.int64),
                         const("position_table", np.zeros((6, D_MODEL)), np.float32)]
    nodes += [
        helper.make_node("Cast", ["input_ids"], ["ids_f"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["attention_mask"], ["mask_f"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["ids_f", "axis2"], ["ids_u"]),
        helper.make_node("Unsqueeze", ["mask_f", "axis2"], ["mask_u"]),
        helper.make_node("Mul", ["ids_u", "zero"], ["zeros"]),
        helper.make_node("Concat", ["ids_u", "mask_u"] + ["zeros"] * 6, [hidden], axis=2),
    ] + position_nodes
    graph = helper.make_graph(
        nodes,
        "encoder",
        [
            helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "length"]),
            helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "length"]),
        ],
        [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, ["batch", "length", D_MODEL])],
        initializers,
    )
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def past(i, kind, part):
    return f"past_key_values.{i}.{kind}.{part}"


def present(i, kind, part):
    return f"present.{i}.{kind}.{part}"


def branch_output_type(name):
    if name.startswith("position"):
        return TensorProto.INT64, [1]
    if name.startswith("source"):
        return TensorProto.FLOAT, ["batch", "source"]
    return TensorProto.FLOAT, ["batch", HEADS, "length", HEAD_SIZE]


def branch(cached, variant):
    """The two halves of the merged decoder, as If subgraphs."""
    nodes = []
    outputs = []
    if cached:
        nodes += [
            helper.make_node("Shape", [past(0, "decoder", "key")], ["past_shape_" + "c"]),
            helper.make_node("Gather", ["past_shape_c", "index2"], ["position_c"], axis=0),
            helper.make_node("Gather", [past(0, "encoder", "key"), "index0"], ["head0_c"], axis=1),
            helper.make_node("Gather", ["head0_c", "index0"], ["source_c"], axis=2),
        ]
        position, source = "position_c", "source_c"
    else:
        nodes += [
            helper.make_node("Identity", ["position0"], ["position_f"]),
            helper.make_node("Gather", ["encoder_hidden_states", "index0"], ["source_f"], axis=2),
            helper.make_node("Slice", ["encoder_hidden_states", "slice_start", "slice_end", "axis2"], ["hidden4"]),
            helper.make_node("Unsqueeze", ["hidden4", "axis1"], ["hidden4_u"]),
            helper.make_node("Tile", ["hidden4_u", "head_repeats"], ["cross_f"]),
        ]
        position, source = "position_f", "source_f"
    suffix = "c" if cached else "f"
    outputs += [position, source]
    for i in range(LAYERS):
        for part in ("key", "value"):
            name = f"{present(i, 'decoder', part)}_{suffix}"
            if cached:
                nodes.append(helper.make_node("Concat", [past(i, "decoder", part), "new_kv"], [name], axis=2))
            else:
                nodes.append(helper.make_node("Identity", ["new_kv"], [name]))
            outputs.append(name)
        for part in ("key", "value"):
            name = f"{present(i, 'encoder', part)}_{suffix}"
            nodes.append(helper.make_node("Identity", [past(i, "encoder", part) if cached else "cross_f"], [name]))
            outputs.append(name)
    return helper.make_graph(
        nodes,
        "cached" if cached else "first",
        [],
        [helper.make_tensor_value_info(name, *branch_output_type(name)) for name in outputs],
    )


def decoder(variant):
    inputs = [
        helper.make_tensor_value_info("encoder_attention_mask", TensorProto.INT64, ["batch", "source"]),
        helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", 1]),
        helper.make_tensor_value_info("encoder_hidden_states", TensorProto.FLOAT, ["batch", "source", D_MODEL]),
    ]
    for i in range(LAYERS):
        for kind, length in (("decoder", "past"), ("encoder", "cross")):
            for part in ("key", "value"):
                inputs.append(helper.make_tensor_value_info(past(i, kind, part), TensorProto.FLOAT,
                                                            ["batch", HEADS, f"{length}_length", HEAD_SIZE]))
    inputs.append(helper.make_tensor_value_info("use_cache_branch", TensorProto.BOOL, [1]))

    if_outputs = ["position", "source"]
    for i in range(LAYERS):
        for kind in ("decoder", "encoder"):
            for part in ("key", "value"):
                if_outputs.append(present(i, kind, part))
    if variant == "flat-cache":
        if_outputs[2] = "full_decoder_key"

    nodes = [
        helper.make_node("Cast", ["input_ids"], ["input_f"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["input_f", "kv_shape"], ["input_r"]),
        helper.make_node("Tile", ["input_r", "kv_repeats"], ["new_kv"]),
        helper.make_node("If", ["use_cache_branch"], if_outputs,
                         then_branch=branch(True, variant), else_branch=branch(False, variant)),
        helper.make_node("ReduceSum", ["encoder_attention_mask", "axis1"], ["length"], keepdims=1),
        # The word to emit: source[len - 2 - p] while that index is >= 0.
        helper.make_node("Sub", ["length", "two"], ["last_word"]),
        helper.make_node("Sub", ["last_word", "position"], ["word_index"]),
        helper.make_node("Greater", ["word_index", "minus_one"], ["has_word"]),
        helper.make_node("Max", ["word_index", "zero_i"], ["word_index_c"]),
        helper.make_node("GatherElements", ["source", "word_index_c"], ["word_f"], axis=1),
        helper.make_node("Cast", ["word_f"], ["word"], to=TensorProto.INT64),
        # The token fed in must be the one emitted at the previous position.
        helper.make_node("Add", ["word_index", "one"], ["previous_index"]),
        helper.make_node("Max", ["previous_index", "zero_i"], ["previous_index_c"]),
        helper.make_node("GatherElements", ["source", "previous_index_c"], ["previous_f"], axis=1),
        helper.make_node("Cast", ["previous_f"], ["previous_word"], to=TensorProto.INT64),
        helper.make_node("Equal", ["position", "zero_i"], ["first_position"]),
        helper.make_node("Where", ["first_position", "start_id", "previous_word"], ["expected_input"]),
        helper.make_node("Equal", ["input_ids", "expected_input"], ["input_ok"]),
        helper.make_node("Where", ["input_ok", "word", "mark_id"], ["checked_word"]),
        helper.make_node("Where", ["has_word", "checked_word", "eos_id"], ["echo_target"]),
    ]
    target = "echo_target"
    if variant == "endless":
        nodes.append(helper.make_node("Mul", ["echo_target", "zero_i"], ["zero_target"]))
        nodes.append(helper.make_node("Add", ["zero_target", "word_a"], ["endless_target"]))
        target = "endless_target"
    nodes += [
        helper.make_node("OneHot", [target, "depth", "one_hot_values"], ["scores"], axis=-1),
        helper.make_node("Add", ["scores", "pad_bias"], ["logits" if variant != "flat-logits" else "logits3"]),
    ]
    if variant == "flat-logits":
        nodes.append(helper.make_node("ReduceSum", ["logits3", "axes01"], ["logits"], keepdims=0))
    if variant == "flat-cache":
        nodes.append(helper.make_node("Reshape", ["full_decoder_key", "flat_shape"], [present(0, "decoder", "key")]))

    logits_shape = [VOCAB] if variant == "flat-logits" else ["batch", 1, VOCAB]
    outputs = [helper.make_tensor_value_info("logits", TensorProto.FLOAT, logits_shape)]
    for i in range(LAYERS):
        for kind in ("decoder", "encoder"):
            for part in ("key", "value"):
                name = present(i, kind, part)
                shape = ["batch", HEADS, "length", HEAD_SIZE]
                if variant == "flat-cache" and name == present(0, "decoder", "key"):
                    shape = ["batch", HEADS, "flat"]
                outputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, shape))

    pad_bias = np.zeros(VOCAB, dtype=np.float32)
    pad_bias[PAD] = 20.0
    initializers = [
        const("kv_shape", [-1, 1, 1, 1], np.int64),
        const("kv_repeats", [1, HEADS, 1, HEAD_SIZE], np.int64),
        const("head_repeats", [1, HEADS, 1, 1], np.int64),
        const("index0", 0, np.int64),
        const("index2", [2], np.int64),
        const("position0", [0], np.int64),
        const("slice_start", [0], np.int64),
        const("slice_end", [HEAD_SIZE], np.int64),
        const("axis1", [1], np.int64),
        const("axis2", [2], np.int64),
        const("axes01", [0, 1], np.int64),
        const("two", 2, np.int64),
        const("one", 1, np.int64),
        const("minus_one", -1, np.int64),
        const("zero_i", 0, np.int64),
        const("start_id", PAD, np.int64),
        const("mark_id", MARK, np.int64),
        const("eos_id", EOS, np.int64),
        const("word_a", 3, np.int64),
        const("depth", VOCAB, np.int64),
        const("one_hot_values", [0.0, 10.0], np.float32),
        const("pad_bias", pad_bias, np.float32),
        const("flat_shape", [0, 0, -1], np.int64),
    ]
    graph = helper.make_graph(nodes, "decoder", inputs, outputs, initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def tokenizer():
    vocab = [["</s>", 0.0], ["<unk>", 0.0], ["<pad>", 0.0]]
    vocab += [["\u2581" + c, -2.0] for c in LETTERS]
    vocab += [[c, -3.0] for c in LETTERS]
    special = lambda i, text: {"id": i, "content": text, "single_word": False, "lstrip": False, "rstrip": False,
                               "normalized": False, "special": True}
    return {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": [special(0, "</s>"), special(1, "<unk>"), special(2, "<pad>")],
        "normalizer": {"type": "Precompiled", "precompiled_charsmap": None},
        "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 0}},
                     {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "special_tokens": {"</s>": {"id": "</s>", "ids": [0], "tokens": ["</s>"]}},
        },
        "decoder": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "model": {"type": "Unigram", "unk_id": UNK, "vocab": vocab, "byte_fallback": False},
    }


def save(model, path):
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def main():
    folder = sys.argv[1]
    variant = sys.argv[sys.argv.index("--variant") + 1] if "--variant" in sys.argv else "echo"
    os.makedirs(os.path.join(folder, "onnx"), exist_ok=True)
    save(encoder(variant), os.path.join(folder, "onnx", "encoder_model_quantized.onnx"))
    save(decoder(variant), os.path.join(folder, "onnx", "decoder_model_merged_quantized.onnx"))
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(tokenizer(), out, ensure_ascii=False)
    config = {"pad_token_id": PAD, "decoder_start_token_id": PAD, "eos_token_id": EOS, "decoder_layers": LAYERS,
              "decoder_attention_heads": HEADS, "d_model": D_MODEL, "max_position_embeddings": 512,
              "model_type": "marian"}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(config, out)


if __name__ == "__main__":
    main()
