"""Writes the small ONNX models that the inference tests load.

Usage: make_models.py <output folder> [--large <megabytes>]

affine.onnx    inputs x float [N, 2]; outputs "zeta" = x @ W + B (float [N, 3])
               then "alpha" = x * 2 (float [N, 2]), declared in that order.
mixed.onnx     inputs ids int64 [K], keep bool [K]; outputs "picked" float [K]
               (ids as floats where keep, else -1) and "next" int64 [K] (ids + 1).
large.onnx     (with --large) one MatMul over a constant weight of about the
               given size, input x float [1, 1024], output y float [1, n].
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def save(model, path):
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def affine(folder):
    weight = numpy_helper.from_array(np.array([[1, 2, 3], [4, 5, 6]], dtype=np.float32), "W")
    bias = numpy_helper.from_array(np.array([0.5, -0.5, 10], dtype=np.float32), "B")
    two = numpy_helper.from_array(np.array(2, dtype=np.float32), "two")
    graph = helper.make_graph(
        [
            helper.make_node("MatMul", ["x", "W"], ["product"]),
            helper.make_node("Add", ["product", "B"], ["zeta"]),
            helper.make_node("Mul", ["x", "two"], ["alpha"]),
        ],
        "affine",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 2])],
        [
            helper.make_tensor_value_info("zeta", TensorProto.FLOAT, ["N", 3]),
            helper.make_tensor_value_info("alpha", TensorProto.FLOAT, ["N", 2]),
        ],
        [weight, bias, two],
    )
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)]), f"{folder}/affine.onnx")


def mixed(folder):
    minus_one = numpy_helper.from_array(np.array(-1, dtype=np.float32), "minus_one")
    one = numpy_helper.from_array(np.array(1, dtype=np.int64), "one")
    graph = helper.make_graph(
        [
            helper.make_node("Cast", ["ids"], ["ids_float"], to=TensorProto.FLOAT),
            helper.make_node("Where", ["keep", "ids_float", "minus_one"], ["picked"]),
            helper.make_node("Add", ["ids", "one"], ["next"]),
        ],
        "mixed",
        [
            helper.make_tensor_value_info("ids", TensorProto.INT64, ["K"]),
            helper.make_tensor_value_info("keep", TensorProto.BOOL, ["K"]),
        ],
        [
            helper.make_tensor_value_info("picked", TensorProto.FLOAT, ["K"]),
            helper.make_tensor_value_info("next", TensorProto.INT64, ["K"]),
        ],
        [minus_one, one],
    )
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)]), f"{folder}/mixed.onnx")


def large(folder, megabytes):
    columns = max(1, megabytes * 1024 * 1024 // (1024 * 4))
    rng = np.random.default_rng(7)
    weight = numpy_helper.from_array(rng.standard_normal((1024, columns), dtype=np.float32), "W")
    graph = helper.make_graph(
        [helper.make_node("MatMul", ["x", "W"], ["y"])],
        "large",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 1024])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, columns])],
        [weight],
    )
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)]), f"{folder}/large.onnx")


def main():
    folder = sys.argv[1]
    affine(folder)
    mixed(folder)
    if "--large" in sys.argv:
        large(folder, int(sys.argv[sys.argv.index("--large") + 1]))


if __name__ == "__main__":
    main()
