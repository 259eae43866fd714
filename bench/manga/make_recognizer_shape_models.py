"""Writes recogniser models of the real ones' shapes with random weights, their
vocabulary and a drawn manga page.

Usage: make_recognizer_shape_models.py <folder> [--small]

manga-ocr-encoder.onnx  a DeiT-tiny: pixel_values float [N, 3, 224, 224],
                        16-pixel patches, 197 tokens of 192 values, 12 pre-norm
                        layers of 3 heads and a 768-wide GELU MLP, ->
                        last_hidden_state float [N, 197, 192]. Value 0 of
                        every token is the frame's ink (1 black, 0 white).
manga-ocr-decoder.onnx  a 2-layer BERT-style decoder without a cache:
                        input_ids int64 [N, L], encoder_hidden_states ->
                        logits float [N, L, 6144]; 768 wide, 12 heads, a
                        3072-wide GELU feed-forward, causal self-attention,
                        cross-attention over the projected encoder states and
                        the masked-LM head. Each frame's text is 3 to 23
                        tokens long: the end id takes over from a length that
                        follows from the frame's ink.
manga-ocr-vocab.txt     6144 lines: [PAD] [UNK] [CLS] [SEP] [MASK], then kana
                        and kanji.
page.raw, page.txt      a 2000 x 3000 grey page (raw bytes) with Japanese text
                        set in Noto Sans CJK: vertical blocks in bubbles, a
                        wide horizontal block and a long caption, about twenty
                        frames to read; page.txt gives its size.

--small makes the same graphs 16 wide with 1 encoder layer and a 64-entry
vocabulary, and no page (for tests).
"""

import math
import os
import subprocess
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SMALL = "--small" in sys.argv
SIDE, PATCH = 224, 16
TOKENS = (SIDE // PATCH) ** 2 + 1
if SMALL:
    ENC_D, ENC_LAYERS, ENC_HEADS, ENC_FF = 16, 1, 2, 32
    DEC_D, DEC_LAYERS, DEC_HEADS, DEC_FF, VOCAB = 16, 2, 2, 32, 64
else:
    ENC_D, ENC_LAYERS, ENC_HEADS, ENC_FF = 192, 12, 3, 768
    DEC_D, DEC_LAYERS, DEC_HEADS, DEC_FF, VOCAB = 768, 2, 12, 3072, 6144
POSITIONS, END = 512, 3
rng = np.random.default_rng(23)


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

    def weight(self, *shape):
        return self.const(rng.standard_normal(shape, dtype=np.float32) * (1.0 / math.sqrt(shape[0])), hint="w")

    def linear(self, x, rows, columns):
        return self.op("Add", [self.op("MatMul", [x, self.weight(rows, columns)]),
                               self.const(np.zeros(columns), hint="b")])

    def layer_norm(self, x, size, scale=None, shift=None):
        scale = np.ones(size) if scale is None else scale
        shift = np.zeros(size) if shift is None else shift
        return self.op("LayerNormalization", [x, self.const(scale), self.const(shift)], axis=-1)

    def gelu(self, x):
        erf = self.op("Erf", [self.op("Mul", [x, self.const(1 / math.sqrt(2))])])
        return self.op("Mul", [self.op("Mul", [x, self.const(0.5)]), self.op("Add", [erf, self.const(1.0)])])

    def heads(self, x, heads, size):
        r = self.op("Reshape", [x, self.const([0, 0, heads, size // heads], np.int64)])
        return self.op("Transpose", [r], perm=[0, 2, 1, 3])

    def attention(self, query, memory, heads, size, bias=None):
        q = self.heads(self.linear(query, size, size), heads, size)
        k = self.heads(self.linear(memory, size, size), heads, size)
        v = self.heads(self.linear(memory, size, size), heads, size)
        scores = self.op("MatMul", [q, self.op("Transpose", [k], perm=[0, 1, 3, 2])])
        scores = self.op("Mul", [scores, self.const(1 / math.sqrt(size // heads))])
        if bias is not None:
            scores = self.op("Add", [scores, bias])
        context = self.op("MatMul", [self.op("Softmax", [scores], axis=-1), v])
        merged = self.op("Reshape", [self.op("Transpose", [context], perm=[0, 2, 1, 3]),
                                     self.const([0, 0, size], np.int64)])
        return self.linear(merged, size, size)


def save(g, inputs, outputs, name, path):
    graph = helper.make_graph(g.nodes, name, inputs, outputs, g.inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.save(model, path)


def encoder(path):
    g = Graph()
    patches = g.op("Conv", ["pixel_values", g.weight(ENC_D, 3, PATCH, PATCH), g.const(np.zeros(ENC_D))],
                   kernel_shape=[PATCH, PATCH], strides=[PATCH, PATCH])
    tokens = g.op("Transpose", [g.op("Reshape", [patches, g.const([0, ENC_D, -1], np.int64)])], perm=[0, 2, 1])
    batch = g.op("Gather", [g.op("Shape", ["pixel_values"]), g.const([0], np.int64)], axis=0)
    cls_shape = g.op("Concat", [batch, g.const([1, ENC_D], np.int64)], axis=0)
    cls = g.op("Expand", [g.const(rng.standard_normal((1, 1, ENC_D)) * 0.02), cls_shape])
    x = g.op("Add", [g.op("Concat", [cls, tokens], axis=1), g.const(rng.standard_normal((1, TOKENS, ENC_D)) * 0.02)])
    for _ in range(ENC_LAYERS):
        normed = g.layer_norm(x, ENC_D)
        x = g.op("Add", [x, g.attention(normed, normed, ENC_HEADS, ENC_D)])
        hidden = g.gelu(g.linear(g.layer_norm(x, ENC_D), ENC_D, ENC_FF))
        x = g.op("Add", [x, g.linear(hidden, ENC_FF, ENC_D)])
    # Value 0 of the last norm is cleared and carries the frame's ink instead.
    scale = np.ones(ENC_D)
    scale[0] = 0
    x = g.layer_norm(x, ENC_D, scale)
    mean = g.op("ReduceMean", ["pixel_values"], axes=[1, 2, 3], keepdims=1)
    ink = g.op("Mul", [g.op("Sub", [g.const(1.0), mean]), g.const(0.5)])
    one_hot = np.zeros(ENC_D)
    one_hot[0] = 1
    g.nodes.append(helper.make_node("Add", [x, g.op("Mul", [g.op("Squeeze", [ink, g.const([3], np.int64)]),
                                                            g.const(one_hot)])], ["last_hidden_state"]))
    save(g, [helper.make_tensor_value_info("pixel_values", TensorProto.FLOAT, ["N", 3, SIDE, SIDE])],
         [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, ["N", TOKENS, ENC_D])],
         "encoder", path)


def decoder(path):
    g = Graph()
    length = g.op("Gather", [g.op("Shape", ["input_ids"]), g.const([1], np.int64)], axis=0)
    length_scalar = g.op("Squeeze", [length, g.const([0], np.int64)])
    positions = g.op("Range", [g.const(0, np.int64), length_scalar, g.const(1, np.int64)])
    embedded = g.op("Add", [g.op("Gather", [g.const(rng.standard_normal((VOCAB, DEC_D)) * 0.02), "input_ids"]),
                            g.op("Gather", [g.const(rng.standard_normal((POSITIONS, DEC_D)) * 0.02), positions])])
    x = g.layer_norm(g.op("Add", [embedded, g.const(rng.standard_normal(DEC_D) * 0.02)]), DEC_D)
    # Causal self-attention: position i sees positions up to i.
    rows = g.op("Unsqueeze", [positions, g.const([1], np.int64)])
    later = g.op("Greater", [positions, rows])
    causal = g.op("Where", [later, g.const(-1e4), g.const(0.0)])
    memory = g.linear("encoder_hidden_states", ENC_D, DEC_D)
    for _ in range(DEC_LAYERS):
        x = g.layer_norm(g.op("Add", [x, g.attention(x, x, DEC_HEADS, DEC_D, causal)]), DEC_D)
        x = g.layer_norm(g.op("Add", [x, g.attention(x, memory, DEC_HEADS, DEC_D)]), DEC_D)
        hidden = g.gelu(g.linear(x, DEC_D, DEC_FF))
        x = g.layer_norm(g.op("Add", [x, g.linear(hidden, DEC_FF, DEC_D)]), DEC_D)
    head = g.layer_norm(g.gelu(g.linear(x, DEC_D, DEC_D)), DEC_D)
    scores = g.linear(head, DEC_D, VOCAB)
    # The text's length: 3.5 + 20 * frac(37 * ink) tokens; then the end id wins.
    ink = g.op("Gather", [g.op("Gather", ["encoder_hidden_states", g.const(0, np.int64)], axis=1),
                          g.const([0], np.int64)], axis=1)
    spread = g.op("Mul", [ink, g.const(37.0)])
    fraction = g.op("Sub", [spread, g.op("Floor", [spread])])
    text_length = g.op("Add", [g.op("Mul", [fraction, g.const(20.0)]), g.const(3.5)])
    next_position = g.op("Add", [g.op("Cast", [positions], to=TensorProto.FLOAT), g.const(1.0)])
    ended = g.op("Greater", [next_position, text_length])
    end_bias = g.op("Unsqueeze", [g.op("Where", [ended, g.const(1e4), g.const(-1e4)]), g.const([2], np.int64)])
    end_only = np.zeros(VOCAB)
    end_only[END] = 1
    g.nodes.append(helper.make_node("Add", [scores, g.op("Mul", [end_bias, g.const(end_only)])], ["logits"]))
    save(g, [helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["N", "L"]),
             helper.make_tensor_value_info("encoder_hidden_states", TensorProto.FLOAT, ["N", TOKENS, ENC_D])],
         [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["N", "L", VOCAB])], "decoder", path)


def vocabulary(path):
    tokens = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
    tokens += [chr(0x3041 + i) for i in range(86)]
    tokens += [chr(0x4E00 + i) for i in range(VOCAB - len(tokens))]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(tokens[:VOCAB]) + "\n")


FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
LINES = ["今日はいい天気ですね", "本当にそう思います", "猫がいるよ", "かわいいなあ", "明日は雨が降るそうです",
         "傘を持って行こう", "どこへ行くの", "駅の向こうまで", "早く帰っておいで", "待っているからね",
         "これで終わりだ", "まだ始まったばかり"]


def page(folder):
    width, height, size = 2000, 3000, 48
    draw = ["-fill", "white", "-stroke", "black", "-strokewidth", "4"]
    text = []
    # Eight bubbles of two vertical columns, in two rows of four.
    for i in range(8):
        cx, cy = 1750 - (i % 4) * 450, 450 + (i // 4) * 900
        draw += ["-draw", f"ellipse {cx},{cy} 170,330 0,360"]
        for column in range(2):
            words = LINES[(i * 2 + column) % len(LINES)][:9]
            x = cx + 20 - column * 70
            for j, character in enumerate(words):
                text += ["-annotate", f"+{x}+{cy - 250 + size + j * (size + 6)}", character]
    # A wide bubble of two long horizontal lines, and a caption of one.
    draw += ["-draw", "ellipse 1000,2150 985,170 0,360"]
    text += ["-annotate", f"+110+{2100}", "ここから先は長い一行の文章が続くので途中で何度も切ることになります"]
    text += ["-annotate", f"+110+{2180}", "二行目もやはり長い文章なので同じように切られて読まれるはずです"]
    text += ["-annotate", f"+100+{2750}", "これはとても長い一行の説明文なので途中で切ります"]
    subprocess.run(
        ["convert", "-size", f"{width}x{height}", "xc:gray85", *draw, "-stroke", "none", "-fill", "black",
         "-font", FONT, "-pointsize", str(size), *text, "-depth", "8", f"gray:{folder}/page.raw"],
        check=True,
    )
    with open(f"{folder}/page.txt", "w") as out:
        out.write(f"{width} {height}\n")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    encoder(os.path.join(folder, "manga-ocr-encoder.onnx"))
    decoder(os.path.join(folder, "manga-ocr-decoder.onnx"))
    vocabulary(os.path.join(folder, "manga-ocr-vocab.txt"))
    if not SMALL:
        page(folder)


if __name__ == "__main__":
    main()
