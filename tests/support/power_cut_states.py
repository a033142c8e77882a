#!/usr/bin/env python3
"""The states a power cut may leave behind a traced run.

Reads an strace log (strace -f -y -qq -s 0) of one run and rebuilds every
state of the watched folders that a POSIX file system may be left in by a
power cut at any moment of it: a write to a file is on disk once the file was
flushed (fsync, fdatasync) after it, a change to a folder's entries (create,
rename, unlink, mkdir, rmdir, link) once the folder was flushed after it (both
folders for a rename between two). Anything not yet on disk at the cut may be
lost or kept, each on its own, except that nothing is kept whose cause was
lost (a write to a file whose creation was lost, a rename of an entry whose
creation was lost). Up to --exhaustive pending changes, every combination is
built; beyond, every prefix (a file system that keeps order) plus random
combinations.

Writes the states as JSON: a list of states, each a list of entries
[path, "dir"] or [path, "file", size, [[offset, length, tree, source, source_offset], ...]],
paths relative to --root, where tree is "before" (the folders before the run,
as copied to --before) or "after" (after it, --after) and source the path
there whose bytes these are; bytes no piece covers are zero.
"""
import argparse
import json
import os
import random
import re
import sys

LINE = re.compile(r"^(\d+)\s+(.*)$")
RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"^(.*)\)\s+=\s+(-?\d+)(?:<[^>]*>)?(?:\s.*)?$")
FD = re.compile(r"^(-?\d+|AT_FDCWD)(?:<(.*)>)?$")

TRACED = {"openat", "open", "creat", "pwrite64", "write", "ftruncate", "fallocate", "rename", "renameat",
          "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "link", "linkat", "symlink",
          "symlinkat", "fsync", "fdatasync"}


def split_arguments(text):
    """Splits a call's arguments at top-level commas."""
    parts, depth, quoted, escaped, current = [], 0, False, False, []
    for ch in text:
        if quoted:
            current.append(ch)
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                quoted = False
            continue
        if ch == '"':
            quoted = True
        elif ch in "<[{(":
            depth += 1
        elif ch in ">]})":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
            continue
        current.append(ch)
    if current:
        parts.append("".join(current).strip())
    return parts


def unquote(text):
    text = text.rstrip(".")
    if not (text.startswith('"') and text.endswith('"')):
        return None
    body = text[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        ch = body[i]
        if ch == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            if nxt == "x":
                out.append(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            if nxt in "01234567":
                j = i + 1
                while j < len(body) and j < i + 4 and body[j] in "01234567":
                    j += 1
                out.append(int(body[i + 1:j], 8))
                i = j
                continue
            out.extend({"n": b"\n", "t": b"\t", "r": b"\r"}.get(nxt, nxt.encode()))
            i += 2
            continue
        out.extend(ch.encode())
        i += 1
    return out.decode("utf-8", "surrogateescape")


def fd_path(argument):
    match = FD.match(argument)
    if not match or match.group(2) is None:
        return None
    path = match.group(2)
    return path[:-len(" (deleted)")] if path.endswith(" (deleted)") else path


def at_path(dirfd, name):
    if name is None:
        return None
    if name.startswith("/"):
        return name
    base = fd_path(dirfd)
    return None if base is None else base.rstrip("/") + "/" + name


def calls(log):
    """(name, arguments, result) of every finished call, in the order they finished."""
    pending = {}
    for raw in log:
        match = LINE.match(raw.rstrip("\n"))
        if not match:
            continue
        tid, rest = match.groups()
        if rest.endswith("<unfinished ...>"):
            pending[tid] = rest[: -len("<unfinished ...>")].rstrip()
            continue
        resumed = RESUMED.match(rest)
        if resumed:
            rest = pending.pop(tid, resumed.group(1) + "(") + resumed.group(2)
        paren = rest.find("(")
        if paren <= 0:
            continue
        name = rest[:paren]
        if name not in TRACED:
            continue
        result = RESULT.match(rest[paren + 1:])
        if not result:
            continue
        value = int(result.group(2))
        if value < 0:
            continue
        yield name, split_arguments(result.group(1)), value


NODES = {}  # id -> the node as the trace left it


class Node:
    """A file, folder or link as the run made it; entries by name for a folder."""
    counter = 0

    def __init__(self, kind, before=None):
        Node.counter += 1
        self.id = Node.counter
        NODES[self.id] = self
        self.kind = kind
        self.before = before  # its path in the "before" tree, for what existed before the run
        self.entries = {} if kind == "dir" else None
        self.final = None  # its path in the "after" tree, for what is still there


class Model:
    def __init__(self, root, watched, ordered, tree):
        self.root = root.rstrip("/")
        self.watched = set(watched)
        self.ordered_folders = set(ordered)
        self.ordered = []  # per op: kept as issued, outside the model
        self.last_relative = ""
        self.top = Node("dir", before="")
        self.ops = []
        self._load(self.top, tree, "")

    def _load(self, node, tree, prefix):
        for name, child in tree.items():
            path = prefix + name
            if isinstance(child, dict):
                sub = Node("dir", before=path)
                self._load(sub, child, path + "/")
            else:
                sub = Node("file", before=path)
                sub.size = child
            node.entries[name] = sub

    def relative(self, path):
        if path is None:
            return None
        if path == self.root:
            return ""
        if not path.startswith(self.root + "/"):
            return None
        relative = path[len(self.root) + 1:]
        if relative.split("/")[0] not in self.watched:
            return None
        self.last_relative = relative
        return relative

    def lookup(self, relative):
        node = self.top
        for part in filter(None, relative.split("/")):
            if node.entries is None or part not in node.entries:
                return None
            node = node.entries[part]
        return node

    def parent(self, relative):
        head, _, name = relative.rpartition("/")
        return self.lookup(head), name

    def record(self, op):
        self.ops.append(op)
        self.ordered.append(self.last_relative.split("/")[0] in self.ordered_folders)

    def apply(self, name, args, value):
        if name in ("openat", "open", "creat"):
            path = at_path(args[0], unquote(args[1])) if name == "openat" else unquote(args[0])
            flags = args[2] if name == "openat" else (args[1] if name == "open" else "O_CREAT|O_TRUNC")
            relative = self.relative(path)
            if relative is None:
                return
            node = self.lookup(relative)
            if node is None and "O_CREAT" in flags:
                folder, entry = self.parent(relative)
                if folder is None:
                    return
                node = Node("file")
                node.size = 0
                folder.entries[entry] = node
                self.record(("create", folder.id, entry, node))
            elif node is not None and "O_TRUNC" in flags and node.kind == "file":
                self.record(("truncate", node.id, 0))
        elif name in ("pwrite64", "write"):
            relative = self.relative(fd_path(args[0]))
            node = self.lookup(relative) if relative is not None else None
            if node is None or node.kind != "file":
                return
            offset = int(args[3]) if name == "pwrite64" else None
            if offset is None:
                return  # Setup writes by position only; a plain write has no known place
            self.record(("write", node.id, [(offset, value)]))
        elif name in ("ftruncate", "fallocate"):
            relative = self.relative(fd_path(args[0]))
            node = self.lookup(relative) if relative is not None else None
            if node is None or node.kind != "file":
                return
            if name == "ftruncate":
                self.record(("truncate", node.id, int(args[1])))
            else:
                self.record(("extend", node.id, int(args[2]) + int(args[3])))
        elif name in ("rename", "renameat", "renameat2"):
            if name == "rename":
                source, target = unquote(args[0]), unquote(args[1])
            else:
                source, target = at_path(args[0], unquote(args[1])), at_path(args[2], unquote(args[3]))
            source, target = self.relative(source), self.relative(target)
            if source is None or target is None:
                return
            from_folder, from_name = self.parent(source)
            to_folder, to_name = self.parent(target)
            if from_folder is None or to_folder is None or from_name not in from_folder.entries:
                return
            node = from_folder.entries.pop(from_name)
            to_folder.entries[to_name] = node
            self.record(("rename", from_folder.id, from_name, to_folder.id, to_name, node.id))
        elif name in ("unlink", "unlinkat", "rmdir"):
            path = at_path(args[0], unquote(args[1])) if name == "unlinkat" else unquote(args[0])
            relative = self.relative(path)
            if relative is None:
                return
            folder, entry = self.parent(relative)
            if folder is None or entry not in folder.entries:
                return
            node = folder.entries.pop(entry)
            self.record(("remove", folder.id, entry, node.id))
        elif name in ("mkdir", "mkdirat"):
            path = at_path(args[0], unquote(args[1])) if name == "mkdirat" else unquote(args[0])
            relative = self.relative(path)
            if relative is None:
                return
            folder, entry = self.parent(relative)
            if folder is None:
                return
            node = Node("dir")
            folder.entries[entry] = node
            self.record(("create", folder.id, entry, node))
        elif name in ("link", "linkat", "symlink", "symlinkat"):
            if name == "link":
                source, target = unquote(args[0]), unquote(args[1])
            elif name == "linkat":
                source, target = at_path(args[0], unquote(args[1])), at_path(args[2], unquote(args[3]))
            elif name == "symlink":
                source, target = None, unquote(args[1])
            else:
                source, target = None, at_path(args[1], unquote(args[2]))
            target = self.relative(target)
            if target is None:
                return
            folder, entry = self.parent(target)
            if folder is None:
                return
            if source is None:
                node = Node("link")
            else:
                node = self.lookup(self.relative(source) or "\0")
                if node is None:
                    return
            folder.entries[entry] = node
            self.record(("create", folder.id, entry, node))
        elif name in ("fsync", "fdatasync"):
            relative = self.relative(fd_path(args[0]))
            node = self.lookup(relative) if relative is not None else None
            if node is not None:
                self.record(("flush", node.id))

    def finish(self):
        """Names every node still there by its path after the run."""
        def walk(node, prefix):
            for name, child in node.entries.items():
                child.final = prefix + name
                if child.kind == "dir":
                    walk(child, prefix + name + "/")
        walk(self.top, "")


def group_writes(ops, ordered):
    """One op for each run of writes to a file between two flushes of it (or
    other changes to it), placed at its last write: the run is kept whole,
    lost, or kept in part."""
    epoch = {}
    groups = {}  # (node, epoch) -> [extents, index of the last write]
    keys = []
    for i, op in enumerate(ops):
        key = None
        if op[0] == "write":
            key = (op[1], epoch.get(op[1], 0))
            group = groups.setdefault(key, [[], i])
            group[0].extend(op[2])
            group[1] = i
        else:
            touched = {op[1]} if op[0] in ("flush", "truncate", "extend") else set()
            if op[0] == "rename":
                touched.add(op[5])
            if op[0] == "remove":
                touched.add(op[3])
            for node in touched:
                epoch[node] = epoch.get(node, 0) + 1
        keys.append(key)
    out, out_ordered = [], []
    for i, op in enumerate(ops):
        if op[0] == "write":
            extents, last = groups[keys[i]]
            if last != i:
                continue
            op = ("write", op[1], extents)
        out.append(op)
        out_ordered.append(ordered[i])
    return out, out_ordered


def durable_and_causes(ops, ordered):
    """For each op: the index of the flush that makes it durable (or None),
    and the ops it depends on."""
    made_entry = {}  # (folder id, name) -> index of the op that made the entry
    made_node = {}  # node id -> index of the op that created the node
    causes = []
    for i, op in enumerate(ops):
        deps = []
        kind = op[0]
        if kind == "create":
            deps.append(made_node.get(op[1]))
            made_entry[(op[1], op[2])] = i
            made_node.setdefault(op[3].id, i)
        elif kind == "rename":
            deps += [made_entry.get((op[1], op[2])), made_node.get(op[3])]
            made_entry[(op[3], op[4])] = i
        elif kind == "remove":
            deps.append(made_entry.get((op[1], op[2])))
        elif kind in ("write", "truncate", "extend"):
            deps.append(made_node.get(op[1]))
        causes.append([d for d in deps if d is not None])

    durable = [i if ordered[i] else None for i in range(len(ops))]
    for i, op in enumerate(ops):
        if op[0] != "flush":
            continue
        node = op[1]
        for j in range(i):
            if durable[j] is not None:
                continue
            other = ops[j]
            if other[0] in ("write", "truncate", "extend") and other[1] == node:
                durable[j] = i
            elif other[0] in ("create", "remove") and other[1] == node:
                durable[j] = i
            elif other[0] == "rename" and node in (other[1], other[3]):
                # Both folders must be flushed: the second flush decides.
                folders = {other[1], other[3]}
                flushed = {ops[k][1] for k in range(j + 1, i + 1) if ops[k][0] == "flush"}
                if folders <= flushed:
                    durable[j] = i
    return durable, causes


def replay(initial, ops, chosen, causes, torn=()):
    """The tree after applying the chosen ops in order, skipping any whose cause wasn't applied."""
    nodes = {}
    contents = {}

    def copy_tree(node):
        copy = {"kind": node.kind, "entries": {} if node.kind == "dir" else None, "node": node}
        nodes[node.id] = copy
        if node.kind == "file":
            contents[node.id] = {"size": node.size, "writes": [], "base": node.before}
        if node.kind == "dir":
            for name, child in node.entries.items():
                copy["entries"][name] = copy_tree(child)
        return copy

    top = copy_tree(initial)
    applied = set()
    for i in chosen:
        op = ops[i]
        if any(c not in applied for c in causes[i]):
            continue
        kind = op[0]
        if kind == "create":
            folder = nodes.get(op[1])
            if folder is None:
                continue
            node = op[3]
            if node.id not in nodes:
                nodes[node.id] = {"kind": node.kind, "entries": {} if node.kind == "dir" else None, "node": node}
                if node.kind == "file":
                    contents[node.id] = {"size": 0, "writes": [], "base": None}
            folder["entries"][op[2]] = nodes[node.id]
        elif kind == "rename":
            source, target = nodes.get(op[1]), nodes.get(op[3])
            if source is None or target is None or op[2] not in source["entries"]:
                continue
            if source["entries"][op[2]]["node"].id != op[5]:
                continue
            target["entries"][op[4]] = source["entries"].pop(op[2])
        elif kind == "remove":
            folder = nodes.get(op[1])
            if folder is None or op[2] not in folder["entries"] or folder["entries"][op[2]]["node"].id != op[3]:
                continue
            del folder["entries"][op[2]]
        elif kind in ("write", "truncate", "extend"):
            content = contents.get(op[1])
            if content is None:
                continue
            if kind == "write":
                extents = op[2][: (len(op[2]) + 1) // 2] if i in torn else op[2]
                if i in torn and len(op[2]) == 1:
                    offset, length = op[2][0]
                    extents = [(offset, length // 2)]
                for offset, length in extents:
                    content["writes"].append((offset, length))
                    content["size"] = max(content["size"], offset + length)
            elif kind == "truncate":
                content["size"] = op[2]
                content["writes"] = [(o, min(n, op[2] - o)) for o, n in content["writes"] if o < op[2]]
                if content["base"] is not None:
                    content["base_limit"] = min(content.get("base_limit", op[2]), op[2])
            else:
                content["size"] = max(content["size"], op[2])
        applied.add(i)

    entries = []

    def walk(copy, prefix):
        for name in sorted(copy["entries"]):
            child = copy["entries"][name]
            path = prefix + name
            if child["kind"] == "dir":
                entries.append([path, "dir"])
                walk(child, path + "/")
            elif child["kind"] == "file":
                content = contents[child["node"].id]
                entries.append([path, "file", content["size"], pieces(child["node"], content)])
    walk(top, "")
    return entries


def pieces(node, content):
    """Where a file's bytes come from: its bytes before the run, overlaid by its writes."""
    out = []
    size = content["size"]
    final = NODES[node.id].final
    if content["base"] is not None:
        limit = min(size, content.get("base_limit", node.size), node.size)
        if limit > 0:
            out.append([0, limit, "before", content["base"], 0])
    for offset, length in content["writes"]:
        length = min(length, size - offset)
        if length <= 0:
            continue
        if final is not None:
            piece = [offset, length, "after", final, offset]
        else:
            piece = [offset, length, "unknown", "", 0]
        # Runs of writes one after another (a copy in blocks) make one piece.
        last = out[-1] if out else None
        if last and last[2:4] == piece[2:4] and last[0] + last[1] == offset and last[4] + last[1] == piece[4]:
            last[1] += length
        else:
            out.append(piece)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trace", required=True)
    parser.add_argument("--root", required=True, help="the folder that holds the watched ones, as the trace spells it")
    parser.add_argument("--watch", action="append", required=True, help="a folder in --root to model")
    parser.add_argument("--ordered", action="append", default=[],
                        help="a watched folder whose changes are kept as issued (the system's own stores)")
    parser.add_argument("--before", required=True, help="a copy of --root's watched folders before the run")
    parser.add_argument("--out", required=True)
    parser.add_argument("--exhaustive", type=int, default=10)
    parser.add_argument("--samples", type=int, default=64)
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()

    tree = {name: read_tree(os.path.join(options.before, name)) for name in options.watch
            if os.path.isdir(os.path.join(options.before, name))}
    model = Model(options.root, options.watch, options.ordered, tree)
    initial = model.top
    # The initial tree is replayed from a frozen copy: the model's own nodes
    # change as the trace is read.
    frozen = freeze(initial)
    with open(options.trace, errors="replace") as log:
        for name, args, value in calls(log):
            model.apply(name, args, value)
    model.finish()
    ops, ordered = group_writes(model.ops, model.ordered)
    durable, causes = durable_and_causes(ops, ordered)
    random_source = random.Random(options.seed)

    seen = set()
    states = []
    considered = 0
    for cut in range(len(ops) + 1):
        done = [i for i in range(cut) if durable[i] is not None and durable[i] < cut]
        pending = [i for i in range(cut) if not (durable[i] is not None and durable[i] < cut)]
        pending = [i for i in pending if ops[i][0] != "flush"]
        writes = [p for p in pending if ops[p][0] == "write"]
        choices = []
        if len(pending) <= options.exhaustive:
            for mask in range(1 << len(pending)):
                chosen = [p for b, p in enumerate(pending) if mask >> b & 1]
                choices.append((chosen, ()))
                # The same with the writes kept only in part.
                kept_writes = [p for p in chosen if p in writes]
                if kept_writes:
                    choices.append((chosen, tuple(kept_writes)))
        else:
            for t in range(len(pending) + 1):
                choices.append((pending[:t], ()))
            for _ in range(options.samples):
                chosen = [p for p in pending if random_source.random() < 0.5]
                choices.append((chosen, tuple(p for p in chosen if p in writes and random_source.random() < 0.5)))
        for chosen, torn in choices:
            considered += 1
            order = sorted(set(done) | set(chosen))
            state = replay(frozen, ops, order, causes, set(torn))
            key = json.dumps(state, sort_keys=True)
            if key in seen:
                continue
            seen.add(key)
            states.append(state)
    with open(options.out, "w") as f:
        json.dump(states, f)
    print(f"{len(ops)} changes traced, {considered} crash states considered, {len(states)} distinct")


def read_tree(folder):
    """{name: size, or the same for a folder} of what the folder holds; links are left out."""
    tree = {}
    for entry in os.scandir(folder):
        if entry.is_symlink():
            continue
        tree[entry.name] = read_tree(entry.path) if entry.is_dir() else entry.stat().st_size
    return tree


def freeze(node):
    """A copy of the initial tree that the trace's changes don't touch."""
    copy = Node.__new__(Node)
    copy.id, copy.kind, copy.before, copy.final = node.id, node.kind, node.before, None
    copy.size = getattr(node, "size", 0)
    copy.entries = None
    if node.kind == "dir":
        copy.entries = {name: freeze(child) for name, child in node.entries.items()}
    # Later changes name the original node; the frozen copy shares its id.
    node.frozen = copy
    return copy


if __name__ == "__main__":
    sys.exit(main())
