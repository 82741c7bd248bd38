#!/usr/bin/env python3
"""The routines longer than a limit (60 lines unless --limit=N says otherwise), in the files
named, or else in the product's sources: each function from the first line of its declaration
to its closing brace, a lambda or a local class counted with the routine it is in. Exits 1 when
it finds one.

    python3 scripts/long-routines.py            # the product: entry, both wings, host, shared, seam, tools
    python3 scripts/long-routines.py --limit=45 linux_viewer/*.cpp
"""
import os, re, sys

def strip(text):
    # Comments, strings and character literals blanked out, newlines kept.
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i)); i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2); j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j])); i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i)
            j = end + len(m.group(1)) + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j])); i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            j += 1
            out.append(c + ' ' * (j - i - 2) + c); i = j
        else:
            out.append(c); i += 1
    return ''.join(out)

HEADS = re.compile(r'\b(namespace|class|struct|union|enum|extern)\b[^()]*$')

def routines(path):
    text = strip(open(path, encoding='utf-8', errors='replace').read())
    stack = []  # for each open brace: (kind, start offset)
    last_end = 0  # where the current declaration began (after ; { } at this level)
    for i, c in enumerate(text):
        if c == '{':
            head = text[last_end:i]
            inside_routine = any(k == 'routine' for k, _ in stack)
            if inside_routine:
                kind = 'block'
            elif HEADS.search(head.strip()) or '(' not in head or re.search(r'=\s*$', head.strip()):
                kind = 'scope'
            else:
                kind = 'routine'
            start = last_end + (len(head) - len(head.lstrip()))
            stack.append((kind, start))
            last_end = i + 1
        elif c == '}':
            if not stack:
                continue
            kind, start = stack.pop()
            if kind == 'routine':
                first = text.count('\n', 0, start) + 1
                last = text.count('\n', 0, i) + 1
                name = re.sub(r'\s+', ' ', text[start:text.index('(', start)]).strip()
                yield first, last - first + 1, name.split(' ')[-1]
            last_end = i + 1
        elif c == ';' or (c == ':' and text[i - 1:i + 1] != '::' and text[i:i + 2] != '::'
                          and re.search(r'\b(public|private|protected)\s*$', text[last_end:i])):
            if not any(k in ('routine', 'block') for k, _ in stack):
                last_end = i + 1

PRODUCT = ['entry', 'pc_viewer', 'linux_viewer', 'host', 'shared', 'seam', 'tools']

limit = 60
args = sys.argv[1:]
if args and args[0].startswith('--limit='):
    limit = int(args[0].split('=')[1]); args = args[1:]
if not args:
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    for folder in PRODUCT:
        for root, _, names in os.walk(os.path.join(top, folder)):
            args += [os.path.relpath(os.path.join(root, n)) for n in sorted(names)
                     if n.endswith(('.cpp', '.h'))]
found = 0
for path in args:
    for first, length, name in routines(path):
        if length > limit:
            print(f'{path}:{first}: {name} has {length} lines'); found += 1
sys.exit(1 if found else 0)
