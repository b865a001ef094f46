# SPDX-License-Identifier: MIT
"""A frame's report as text: the state the frame starts with and the calls that set it,
then the frame's calls in order, each with its file and line, grouped by glBegin and
glEnd, with the matrix after each call that changes one and each vertex's way from
object to window coordinates. Numbers to four significant digits, window positions in
pixels to one decimal."""

MINUS = "\u2212"


def number(value):
    """A number to four significant digits, with a true minus sign."""
    if value is None:
        return "∞"
    text = f"{value:.4g}"
    if text in ("-0", "-0.0"):
        text = "0"
    return text.replace("-", MINUS)


def pixels(value):
    """A window coordinate in pixels, to one decimal."""
    text = f"{value:.1f}"
    return "0.0" if text == "-0.0" else text.replace("-", MINUS)


def vector(values, form=number):
    return "(" + ", ".join(form(value) for value in values) + ")"


def argument(value):
    if isinstance(value, str):
        return value
    if isinstance(value, list) and all(isinstance(item, str) for item in value):
        return " | ".join(value) if value else "0"
    if isinstance(value, list):
        return "{" + ", ".join(number(item) for item in value) + "}"
    return "NULL" if value is None else number(value)


def call_text(call):
    text = f"{call['name']}({', '.join(argument(value) for value in call['arguments'])})"
    if "made" in call:
        text += f"   [changed from ({', '.join(argument(value) for value in call['made'])})]"
    if call.get("off"):
        text += "   [switched off]"
    return text


def where(call):
    return f"{call['file']}:{call['line']}" if call.get("file") else "(no line known)"


def matrix_lines(matrix, indent):
    """The matrix as it acts on a column vector: four rows of four."""
    values = matrix["values"]
    rows = [[number(values[4 * column + row]) for column in range(4)] for row in range(4)]
    width = max(len(entry) for row in rows for entry in row)
    return [indent + "| " + "  ".join(entry.rjust(width) for entry in row) + " |"
            for row in rows]


def matrix_text(label, matrix):
    return f"{label}: {matrix['words'] or 'not a simple one'}"


def vertex_lines(vertex, indent):
    window, gl_window = vertex["window"], vertex["gl_window"]
    return [
        f"{indent}object   {vector(vertex['object'])}",
        f"{indent}eye      {vector(vertex['eye'])}",
        f"{indent}clip     {vector(vertex['clip'])}",
        f"{indent}NDC      {vector(vertex['ndc'])}",
        f"{indent}window   {vector(window[:2], pixels)} px from the top left "
        f"(GL's y from the bottom {pixels(gl_window[1])}), depth {number(window[2])}",
        f"{indent}colour   {vector(vertex['colour'])}, texture coordinate "
        f"{vector(vertex['texcoord'])}",
    ]


STACKS = {"GL_MODELVIEW": "model-view", "GL_PROJECTION": "projection",
          "GL_TEXTURE": "texture"}


def text(report, name):
    """The whole report as lines of text, ending in a newline."""
    width, height = report["window"]
    start = report["start"]
    lines = [f"{name}, frame {report['frame']}, as its calls passed beneath the program "
             f"(window {width} × {height}).",
             "Matrices are shown as they act on a column vector; GL keeps them column by "
             "column.", "", "The state the frame starts with, and the calls that set it:"]
    place = max([len(where(call)) for call in start["calls"] + report["calls"]] or [0]) + 2
    for call in start["calls"]:
        lines.append(f"  {where(call).ljust(place)}{call_text(call)}   ({call['sets']})")
    lines += [f"  {matrix_text('projection', start['projection'])}",
              f"  {matrix_text('model-view', start['modelview'])}",
              f"  enabled: {', '.join(start['enabled']) or 'nothing'}; clear colour "
              f"{vector(start['clear_colour'])}; current colour {vector(start['colour'])}",
              "", "The frame's calls:"]
    vertices = report["vertices"]
    depth = 0
    for call in report["calls"]:
        if call["name"] == "glEnd":
            depth = max(0, depth - 1)
        indent = "  " + "  " * depth
        lines.append(f"  {where(call).ljust(place)}{indent[2:]}{call_text(call)}")
        inner = " " * (place + 2) + indent[2:] + "  "
        if "matrix" in call:
            stack = STACKS.get(call["matrix"]["stack"], call["matrix"]["stack"])
            lines.append(inner + matrix_text(stack, call["matrix"]))
            lines += matrix_lines(call["matrix"], inner)
        if "vertex" in call:
            lines += vertex_lines(vertices[call["vertex"]], inner)
        if call["name"] == "glBegin":
            depth += 1
    return "\n".join(lines) + "\n"
