#!/usr/bin/env python3
# kelvo benchmark data generator. Licensed under the project's licence.
"""Writes the benchmark inputs into a cache folder, each once.

Every input comes from a fixed seed, so two runs on any machine write the same
bytes. Next to each input NAME.EXT the generator writes NAME.counts: one
`key=value` per line with what a correct reader must report for it (`nodes`
and `edges` as the graph reader sees them, and for the flat inputs the
`properties` calls it makes; `elements` and `attributes` as an XML parser
sees them; `bytes` for the file size). The comparison script checks
every tool against these numbers before it times anything.

Usage: gen.py OUTDIR [NAME...]   (no NAME: every input; `--list` prints names)
Inputs are written to a temporary name and renamed, so an interrupted run
never leaves a truncated file behind that a later run would take as done.
"""

import os
import random
import sys

MB = 1_000_000


class sink:
    """Collects text in large pieces and writes them out in one go per chunk."""

    def __init__(self, path):
        self.file = open(path, "w", encoding="utf-8", newline="\n")
        self.parts = []
        self.pending = 0
        self.size = 0

    def write(self, text):
        self.parts.append(text)
        self.pending += len(text)
        if self.pending > (1 << 20):
            self.flush()

    def flush(self):
        data = "".join(self.parts)
        self.file.write(data)
        self.size += len(data.encode("utf-8"))
        self.parts = []
        self.pending = 0

    def close(self):
        self.flush()
        self.file.close()


# --- DOT -------------------------------------------------------------------

COLOURS = ["red", "green", "blue", "black", "gray40", "orange", "purple"]

# The DOT inputs are read by kelvo and by Graphviz, which end an HTML string
# at different places: Graphviz where its angle brackets balance, kelvo where
# its tags do. A label written <<table>...</table'>'> ends at the last byte
# for both: the outer "<" opens Graphviz's count and is part of kelvo's first
# tag, and the quoted ">" inside the closing tag settles that count without
# ending kelvo's tag. Every HTML label here takes that form or is a single
# self-closing tag such as <br/>, which both end at its ">".
HTML_END = "'>'>"


def dot_flat(out, target, rng):
    """A digraph of node statements with two attributes, then the edges."""
    # About 194 bytes per node: its statement and three edges.
    nodes = max(10, target // 194)
    edges = 3 * nodes
    out.write("digraph flat {\n")
    for i in range(nodes):
        out.write(f'n{i} [label="node {i}", color={COLOURS[i % len(COLOURS)]}];\n')
    for e in range(edges):
        a = rng.randrange(nodes)
        b = rng.randrange(nodes)
        w = rng.randrange(1, 100) / 10
        out.write(f'n{a} -> n{b} [weight={w}, label="e{e}"];\n')
    out.write("}\n")
    # Two attributes per node statement and per edge, no graph attributes.
    return {"nodes": nodes, "edges": edges, "properties": 2 * nodes + 2 * edges}


def dot_rich_block(b):
    """One cluster that uses every construct of the language the reader takes.

    Returns the text and the number of edges it records; it names eleven nodes
    r{b}_0 .. r{b}_10 and, from the second block on, links to the one before.
    """
    p = f"r{b}_"
    text = f"""/* block {b}: a cluster with its own defaults,
   chains, fan-in and fan-out through anonymous subgraphs, ports */
subgraph cluster_{b} {{
  graph [label="cluster {b}", style=dashed];
  color = "gray50"
  node [shape=box, style="rounded,filled", fillcolor="#f0f0ff"];
  edge [color=blue; arrowhead=vee]
  {p}0 [label="node \\"{b}.0\\"", xlabel="x" + "label" + "{b}"];
  {p}1 [label=<<b>bold {b}</b{HTML_END}];
  {p}2 [label=<<table border="0"><tr><td port="in">in</td><td port="out">out &amp; more</td></tr></table{HTML_END}, shape=none];
  {p}3; {p}4
  // a chain of three edges
  {p}0 -> {p}1 -> {p}2 -> {p}3 [weight=2];
  {{{p}3 {p}4}} -> {p}5;
  {p}5 -> {{{p}0; {p}1}}
  {p}2:out -> {p}4:in:n [label="port edge", tooltip="a long \\
tooltip"];
  subgraph {{rank=same; {p}6; {p}7}}
  {p}6 -> subgraph s_{b} {{{p}8 {p}9}} [style=dotted]
  "{p}10" -> {p}6 [label=<br/>, penwidth=1.5];
}}
"""
    edges = 3 + 2 + 2 + 1 + 2 + 1
    if b > 0:
        text += f"# a line left by a preprocessor\n{p}0 -> r{b - 1}_5 [constraint=false]\n"
        edges += 1
    return text, edges


def dot_rich(out, target, rng):
    out.write("""// every construct the reader accepts, repeated block by block
digraph rich {
  graph [rankdir=LR, fontname="Helvetica"];
  node [fontsize=10]
  edge [fontsize=8];
  label = "Rich" + " graph";
""")
    nodes = edges = 0
    b = 0
    while out.size + out.pending < target:
        text, count = dot_rich_block(b)
        out.write(text)
        nodes += 11
        edges += count
        b += 1
    out.write("}\n")
    return {"nodes": nodes, "edges": edges}


WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
         "omicron pi rho sigma tau upsilon phi chi psi omega").split()


def words(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def dot_wide(out, target, rng):
    """Long quoted labels (escapes, line continuations) and large HTML tables."""
    out.write("digraph wide {\n  node [shape=plaintext];\n")
    i = 0
    while out.size + out.pending < target:
        if i % 2 == 0:
            lines = [f'line {k}: \\"{words(rng, 12)}\\"' for k in range(rng.randrange(10, 40))]
            label = "\\n".join(lines)
            out.write(f'  w{i} [label="{label}", tooltip="{words(rng, 20)}\\\n{words(rng, 20)}"];\n')
        else:
            rows = "".join(
                f'<tr><td port="p{k}" bgcolor="#ffe0e0">{words(rng, 4)}</td>'
                f'<td align="left"><font color="blue">{words(rng, 6)}</font></td></tr>'
                for k in range(rng.randrange(10, 40)))
            out.write(f'  w{i} [label=<<table border="0" cellspacing="0">{rows}</table{HTML_END}];\n')
        if i > 0:
            out.write(f'  w{i - 1} -> w{i} [label="{words(rng, 30)}"];\n')
        i += 1
    out.write("}\n")
    return {"nodes": i, "edges": max(0, i - 1)}


# --- GraphML ---------------------------------------------------------------

GRAPHML_OPEN = (
    '<graphml xmlns="http://graphml.graphdrawing.org/xmlns"\n'
    '    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n'
    '    xsi:schemaLocation="http://graphml.graphdrawing.org/xmlns '
    'http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd"')


def graphml_flat(out, target, rng):
    """One directed graph, one element per line, indented."""
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n' + GRAPHML_OPEN + ">\n")
    keys = [("d0", "node", "label", "string", "none"),
            ("d1", "node", "weight", "double", "0"),
            ("d2", "edge", "weight", "double", "1.0"),
            ("d3", "edge", "label", "string", "")]
    for kid, dom, name, kind, default in keys:
        out.write(f'  <key id="{kid}" for="{dom}" attr.name="{name}" attr.type="{kind}">\n'
                  f'    <default>{default}</default>\n  </key>\n')
    out.write('  <graph id="G" edgedefault="directed">\n')
    elements = 1 + 2 * len(keys) + 1
    attributes = 3 + 4 * len(keys) + 2
    # About 426 bytes per node with its three edges.
    nodes = max(10, target // 426)
    for i in range(nodes):
        out.write(f'    <node id="n{i}">\n'
                  f'      <data key="d0">node {i}</data>\n'
                  f'      <data key="d1">{rng.randrange(1000) / 100}</data>\n'
                  f'    </node>\n')
    elements += 3 * nodes
    attributes += 3 * nodes
    edges = 3 * nodes
    for e in range(edges):
        a = rng.randrange(nodes)
        b = rng.randrange(nodes)
        text = (f'    <edge source="n{a}" target="n{b}">\n'
                f'      <data key="d2">{rng.randrange(1, 100) / 10}</data>\n')
        elements += 2
        attributes += 3
        if e % 2 == 0:
            text += f'      <data key="d3">e{e}</data>\n'
            elements += 1
            attributes += 1
        out.write(text + "    </edge>\n")
    out.write("  </graph>\n</graphml>\n")
    # Each node gets both node-key defaults and two data values, each edge
    # both edge-key defaults and one or two data values.
    properties = 4 * nodes + 3 * edges + (edges + 1) // 2
    return {"nodes": nodes, "edges": edges, "elements": elements, "attributes": attributes,
            "properties": properties}


def graphml_rich_block(b, rng):
    """Four nodes of graph 0 with ports, a nested graph, mixed content and
    diagram markup; four edges and a hyperedge. Returns the text and its
    (elements, attributes, edges) counts; every edge joins nodes of graph 0."""
    p = f"b{b}_"
    text = f"""    <!-- block {b}: <node> markup inside a comment is not an element -->
    <node id="{p}0">
      <data key="d0">Label with &lt;angle&gt; &amp; &quot;quotes&quot; &apos;{b}&apos; &#233;&#x263A;</data>
      <data key="d1">
        <v:shape kind="rect">
          <v:geometry x="{rng.randrange(1000) / 4}" y="{rng.randrange(1000) / 4}" w="30.0" h="30.0"/>
          <v:fill color="#FFCC00" transparent="false"/>
          <v:label align="center" autoSize="true">{words(rng, 3)}</v:label>
        </v:shape>
      </data>
      <port name="north"><data key="d5">top</data></port>
      <port name="south"/>
    </node>
    <node id="{p}1">
      <data key="d0"><![CDATA[raw <text> & stuff {b}]]></data>
      <graph id="{p}1:" edgedefault="undirected">
        <node id="{p}1::n0"/>
        <node id="{p}1::n1"><data key="d0">inner</data></node>
        <edge source="{p}1::n0" target="{p}1::n1"/>
      </graph>
    </node>
    <node id="{p}2"><data key="d0">
        mixed   <v:b>bold</v:b>   text {b}
    </data></node>
    <node id="{p}3"/>
    <edge id="{p}e0" source="{p}0" target="{p}1" sourceport="south">
      <data key="d2">{rng.randrange(1, 100) / 10}</data>
      <data key="d3">edge &#x41;&#66; {b}</data>
    </edge>
    <edge source="{p}1" target="{p}2" directed="true"/>
    <edge source="{p}2" target="{p}3"><data key="d7">everywhere</data></edge>
    <hyperedge>
      <endpoint node="{p}0" port="north"/><endpoint node="{p}1"/><endpoint node="{p}2"/>
      <data key="d6">three ends</data>
    </hyperedge>
"""
    # Elements and attributes, written out in the order of the text above.
    elements = (1 + 2 + 1 + 3 + 2            # node 0, its data, shape and parts, ports
                + 1 + 1 + 1 + 1 + 1 + 1 + 1      # port data; node 1, data, graph, three inner
                + 1 + 1 + 1 + 1              # inner data; node 2, data, bold
                + 1                          # node 3
                + 3 + 1 + 2                  # edge 0 with data; edge 1; edge 2 with data
                + 1 + 3 + 1)                 # hyperedge, endpoints, data
    attributes = (1 + 1 + 1 + 1 + 4 + 2 + 2 + 1 + 1 + 1  # node 0 and what it holds
                  + 1 + 1 + 2 + 1 + 1 + 1 + 2            # node 1 and its nested graph
                  + 1 + 1                                # node 2
                  + 1                                    # node 3
                  + 4 + 1 + 1 + 3 + 2 + 1                # edges and their data
                  + 2 + 1 + 1 + 1)                       # hyperedge
    edges = 3
    if b > 0:
        text += f'    <edge source="{p}3" target="b{b - 1}_0"><data key="d2">0.5</data></edge>\n'
        elements += 2
        attributes += 3
        edges += 1
    return text, elements, attributes, edges


def graphml_rich(out, target, rng):
    """Several graphs; graph 0 holds nearly everything and is the one read."""
    out.write('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
              "<!-- rich GraphML: comments, CDATA, references, ports, hyperedges,\n"
              "     nested graphs and diagram markup inside data -->\n"
              + GRAPHML_OPEN + '\n    xmlns:v="urn:kelvo:bench:diagram">\n')
    elements, attributes = 1, 4
    keys = [('d0', 'node', 'label', 'string', 'unnamed'),
            ('d1', 'node', 'graphics', None, None),
            ('d2', 'edge', 'weight', 'double', '1.0'),
            ('d3', 'edge', 'label', 'string', None),
            ('d4', 'graph', 'description', 'string', 'none'),
            ('d5', 'port', 'side', 'string', None),
            ('d6', 'hyperedge', 'note', 'string', None),
            ('d7', 'all', 'tag', 'string', 'plain'),
            ('d8', 'graphml', 'creator', 'string', None)]
    for kid, dom, name, kind, default in keys:
        attrs = f'id="{kid}" for="{dom}" attr.name="{name}"'
        attributes += 3
        if kind:
            attrs += f' attr.type="{kind}"'
            attributes += 1
        else:
            attrs += ' v:kind="nodegraphics"'
            attributes += 1
        elements += 1
        if default is None:
            out.write(f"  <key {attrs}/>\n")
        else:
            out.write(f"  <key {attrs}>\n    <default>{default}</default>\n  </key>\n")
            elements += 1
    out.write('  <data key="d8">kelvo bench &#169; 2026</data>\n'
              '  <graph id="G0" edgedefault="directed">\n'
              '    <data key="d4"><![CDATA[main graph]]> &amp; more</data>\n')
    elements += 3
    attributes += 1 + 2 + 1
    nodes = edges = 0
    b = 0
    while out.size + out.pending < target:
        text, e, a, n = graphml_rich_block(b, rng)
        out.write(text)
        elements += e
        attributes += a
        nodes += 4
        edges += n
        b += 1
    out.write("  </graph>\n")
    # Two more top-level graphs: graph index 0 leaves them unread.
    for g, default in ((1, "undirected"), (2, "directed")):
        out.write(f'  <graph id="G{g}" edgedefault="{default}">\n'
                  f'    <node id="x{g}_0"/><node id="x{g}_1"/>\n'
                  f'    <edge source="x{g}_0" target="x{g}_1"/>\n  </graph>\n')
        elements += 4
        attributes += 2 + 1 + 1 + 2
    out.write("</graphml>\n")
    return {"nodes": nodes, "edges": edges, "elements": elements, "attributes": attributes}


# --- Catalogue -------------------------------------------------------------

# Raised whenever a generator's output changes, so that a cached input from an
# older generator is written again rather than measured as if it were current.
VERSION = 2


def read_version(counts_path):
    try:
        with open(counts_path) as f:
            for line in f:
                if line.startswith("version="):
                    return int(line.strip().split("=", 1)[1])
    except (OSError, ValueError):
        pass
    return None


INPUTS = {
    "dot-flat-1mb": ("dot", dot_flat, 1 * MB),
    "dot-flat-10mb": ("dot", dot_flat, 10 * MB),
    "dot-flat-100mb": ("dot", dot_flat, 100 * MB),
    "dot-rich-10mb": ("dot", dot_rich, 10 * MB),
    "dot-wide-10mb": ("dot", dot_wide, 10 * MB),
    "graphml-flat-1mb": ("graphml", graphml_flat, 1 * MB),
    "graphml-flat-10mb": ("graphml", graphml_flat, 10 * MB),
    "graphml-flat-100mb": ("graphml", graphml_flat, 100 * MB),
    "graphml-rich-10mb": ("graphml", graphml_rich, 10 * MB),
}


def generate(outdir, name):
    ext, make, target = INPUTS[name]
    path = os.path.join(outdir, f"{name}.{ext}")
    counts_path = os.path.join(outdir, f"{name}.counts")
    if os.path.exists(path) and read_version(counts_path) == VERSION:
        return path
    # The seed depends on the name only, so each file is reproducible alone.
    rng = random.Random(f"kelvo-bench-{name}")
    tmp = path + ".tmp"
    out = sink(tmp)
    counts = make(out, target, rng)
    out.close()
    counts["bytes"] = out.size
    counts["version"] = VERSION
    with open(counts_path + ".tmp", "w") as f:
        f.writelines(f"{k}={v}\n" for k, v in counts.items())
    os.replace(tmp, path)
    os.replace(counts_path + ".tmp", counts_path)
    print(f"generated {path} ({out.size / MB:.1f} MB)", file=sys.stderr)
    return path


def main(argv):
    if len(argv) >= 2 and argv[1] == "--list":
        print("\n".join(INPUTS))
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    names = argv[2:] or list(INPUTS)
    for name in names:
        if name not in INPUTS:
            print(f"unknown input {name}; known: {' '.join(INPUTS)}", file=sys.stderr)
            return 2
        print(generate(outdir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
