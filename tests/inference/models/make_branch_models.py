"""Writes small models whose graph switches on a boolean input "s", for the
branch promotion tests.

Usage: make_branch_models.py <output folder>

Every model takes x float [2, 3], s bool [1] and u float [2, 3] (read only by
the then branch, so taking the else branch leaves it out).

switched.onnx   x -> a = x + 1 -> If(s) -> (p, q, r, t) -> outputs
                y = p * 2, z = q - x, w = r, v = t.
                then: p = a * u, q = Relu(a) (its own initializer c3 added),
                      r = Identity(x), t = -a.
                else: p = a - 1, q = Loop of two turns adding c1 to a,
                      r = a, t = a * c1.
                The Loop's body reads the outer initializer c1.
two_ifs.onnx    s switches two Ifs.
other_use.onnx  s also feeds a Not.
clash.onnx      the then branch makes a value named like one of the graph's.
plain.onnx      no input s at all.
passes_outer.onnx   as switched.onnx, but the then branch gives x itself as r
                (valid ONNX that the runtime refuses to load).
repeated.onnx   as switched.onnx, but the then branch gives p's value as t too
                (which the runtime's If gets wrong).
stored.onnx     y = x * raw + listed: "raw" float [2, 3] in raw bytes, "listed"
                float [3] in a list of floats, "ids" int64 [2] in raw bytes.
bad_size.onnx   an initializer of shape [3] floats holding 8 bytes.
fixed_inputs.onnx   inputs v float [2, 3] (varying) and f float [3, 3] (fixed):
                g = f * 2, c = float(Shape(f)[0]), y = v @ g + c, w = v @ f,
                k = Relu(g); outputs y, w, k.
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def const(name, value, dtype=np.float32):
    return numpy_helper.from_array(np.array(value, dtype=dtype), name)


def info(name, kind=TensorProto.FLOAT, shape=(2, 3)):
    return helper.make_tensor_value_info(name, kind, list(shape))


INPUTS = [info("x"), info("s", TensorProto.BOOL, [1]), info("u")]


def then_branch(variant):
    made = "a" if variant == "clash" else "p_then"
    nodes = [
        helper.make_node("Mul", ["a", "u"], [made]),
        helper.make_node("Relu", ["a"], ["relu_then"]),
        helper.make_node("Add", ["relu_then", "c3"], ["q_then"]),
        helper.make_node("Neg", ["a"], ["t_then"]),
    ]
    if variant != "passes_outer":
        nodes.append(helper.make_node("Identity", ["x"], ["r_then"]))
    outputs = [made, "q_then", "x" if variant == "passes_outer" else "r_then", made if variant == "repeated" else "t_then"]
    return helper.make_graph(nodes, "then", [], [info(name) for name in outputs], [const("c3", 3.0)])


def loop_body():
    return helper.make_graph(
        [
            helper.make_node("Identity", ["cond_in"], ["cond_out"]),
            helper.make_node("Add", ["carried", "c1"], ["carried_out"]),
        ],
        "body",
        [helper.make_tensor_value_info("turn", TensorProto.INT64, []),
         helper.make_tensor_value_info("cond_in", TensorProto.BOOL, []), info("carried")],
        [helper.make_tensor_value_info("cond_out", TensorProto.BOOL, []), info("carried_out")],
    )


def else_branch():
    return helper.make_graph(
        [
            helper.make_node("Sub", ["a", "c1"], ["p_else"]),
            helper.make_node("Loop", ["turns", "", "a"], ["q_else"], body=loop_body()),
            helper.make_node("Identity", ["a"], ["r_else"]),
            helper.make_node("Mul", ["a", "c1"], ["t_else"]),
        ],
        "else",
        [],
        [info("p_else"), info("q_else"), info("r_else"), info("t_else")],
    )


def switched(variant="switched"):
    nodes = [
        helper.make_node("Add", ["x", "c1"], ["a"]),
        helper.make_node("If", ["s"], ["p", "q", "r", "t"],
                         then_branch=then_branch(variant),
                         else_branch=else_branch()),
        helper.make_node("Mul", ["p", "c2"], ["y"]),
        helper.make_node("Sub", ["q", "x"], ["z"]),
        helper.make_node("Identity", ["r"], ["w"]),
        helper.make_node("Identity", ["t"], ["v"]),
    ]
    if variant == "two_ifs":
        nodes.append(helper.make_node("If", ["s"], ["p2"], then_branch=helper.make_graph(
            [helper.make_node("Identity", ["x"], ["p2_then"])], "then2", [], [info("p2_then")]),
            else_branch=helper.make_graph([helper.make_node("Identity", ["a"], ["p2_else"])], "else2", [],
                                          [info("p2_else")])))
    outputs = [info("y"), info("z"), info("w"), info("v")]
    if variant == "other_use":
        nodes.append(helper.make_node("Not", ["s"], ["not_s"]))
        outputs.append(info("not_s", TensorProto.BOOL, [1]))
    graph = helper.make_graph(nodes, variant, INPUTS, outputs,
                              [const("c1", 1.0), const("c2", 2.0), const("turns", 2, np.int64)])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def plain():
    graph = helper.make_graph([helper.make_node("Add", ["x", "u"], ["y"])], "plain", [info("x"), info("u")],
                              [info("y")])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def stored():
    raw = numpy_helper.from_array(np.arange(6, dtype=np.float32).reshape(2, 3), "raw")
    listed = helper.make_tensor("listed", TensorProto.FLOAT, [3], [0.5, 1.5, 2.5])
    ids = numpy_helper.from_array(np.array([4, 5], dtype=np.int64), "ids")
    graph = helper.make_graph(
        [helper.make_node("Mul", ["x", "raw"], ["scaled"]), helper.make_node("Add", ["scaled", "listed"], ["y"]),
         helper.make_node("Identity", ["ids"], ["z"])],
        "stored", [info("x")], [info("y"), helper.make_tensor_value_info("z", TensorProto.INT64, [2])],
        [raw, listed, ids])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def bad_size():
    bad = numpy_helper.from_array(np.zeros(3, dtype=np.float32), "bad")
    bad.raw_data = b"\0" * 8
    graph = helper.make_graph([helper.make_node("Identity", ["bad"], ["y"])], "bad_size", [],
                              [helper.make_tensor_value_info("y", TensorProto.FLOAT, [3])], [bad])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def fixed_inputs():
    graph = helper.make_graph(
        [
            helper.make_node("Mul", ["f", "c2"], ["g"]),
            helper.make_node("Shape", ["f"], ["f_shape"]),
            helper.make_node("Gather", ["f_shape", "zero"], ["rows"], axis=0),
            helper.make_node("Cast", ["rows"], ["c"], to=TensorProto.FLOAT),
            helper.make_node("MatMul", ["v", "g"], ["h"]),
            helper.make_node("Add", ["h", "c"], ["y"]),
            helper.make_node("MatMul", ["v", "f"], ["w"]),
            helper.make_node("Relu", ["g"], ["k"]),
        ],
        "fixed_inputs", [info("v"), info("f", shape=(3, 3))], [info("y"), info("w"), info("k", shape=(3, 3))],
        [const("c2", 2.0), const("zero", 0, np.int64)])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


def save(model, path, check=True):
    model.ir_version = 8
    if check:
        onnx.checker.check_model(model)
    onnx.save(model, path)


def main():
    folder = sys.argv[1]
    save(switched(), f"{folder}/switched.onnx")
    save(switched("two_ifs"), f"{folder}/two_ifs.onnx")
    save(switched("other_use"), f"{folder}/other_use.onnx")
    save(switched("clash"), f"{folder}/clash.onnx", check=False)
    save(switched("passes_outer"), f"{folder}/passes_outer.onnx")
    save(switched("repeated"), f"{folder}/repeated.onnx")
    save(plain(), f"{folder}/plain.onnx")
    save(stored(), f"{folder}/stored.onnx")
    save(bad_size(), f"{folder}/bad_size.onnx", check=False)
    save(fixed_inputs(), f"{folder}/fixed_inputs.onnx")


if __name__ == "__main__":
    main()
