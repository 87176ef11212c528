#!/usr/bin/env python3
"""The file-local names a C++ source defines (names in anonymous namespaces,
namespace-scope statics, macros and aliases), each with the named namespaces
around it; scripts/unity-apart compares them between neighbours."""
import re, sys, json

KEYWORDS = set("""alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class
concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline int long
mutable namespace new noexcept not nullptr operator or private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while final override
size_t int64_t int32_t uint64_t uint32_t uint8_t int8_t uint16_t int16_t std string""".split())

def strip(src):
    out = []; i = 0; n = len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            j = src.find('\n', i); i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2); i = n if j < 0 else j + 2; out.append(' ')
        elif c == 'R' and i + 1 < n and src[i+1] == '"' and (i == 0 or not (src[i-1].isalnum() or src[i-1] == '_')) or \
             (c in 'uUL' and src.startswith('R"', i+1)) or (src.startswith('u8R"', i)):
            k = src.find('R"', i); p = src.find('(', k)
            delim = src[k+2:p]; end = src.find(')' + delim + '"', p)
            i = n if end < 0 else end + len(delim) + 2; out.append('""')
        elif c == '"' or (c == "'" and not (i > 0 and src[i-1].isalnum())):
            q = c; j = i + 1
            while j < n and src[j] != q:
                j += 2 if src[j] == '\\' else 1
            i = j + 1; out.append('""')
        else:
            out.append(c); i += 1
    return ''.join(out)

TOK = re.compile(r'[A-Za-z_]\w*|::|->|[{}()\[\];=,<>*&#~]|\S')

def locals_of(path, publics=None):
    """The file-local names of path; the names it defines at namespace
    scope for other files go to publics when given."""
    raw = open(path, errors='replace').read()
    names = set()
    if publics is None:
        publics = set()
    for m in re.finditer(r'^\s*#\s*define\s+(\w+)', raw, re.M):
        names.add('#' + m.group(1))
    src = strip(raw)
    src = re.sub(r'^\s*#.*?(?<!\\)$', ' ', src, flags=re.M)  # drop preprocessor lines
    toks = TOK.findall(src)
    stack = []          # entries: ('anon'|'ns'|'enum'|'other', nsname)
    stmt = []           # tokens of the current statement at namespace level
    def in_anon():
        return any(k == 'anon' for k, _ in stack) and (not stack or stack[-1][0] in ('anon', 'ns'))
    def at_ns_level():
        return not stack or stack[-1][0] in ('anon', 'ns')
    def nspath():
        return '::'.join(n for k, n in stack if k == 'ns')
    paren = 0
    for idx, t in enumerate(toks):
        if t == '(':
            paren += 1
        elif t == ')':
            paren -= 1
        if t == '{':
            kind = 'other'
            if stmt and stmt[-1] == 'namespace':
                kind = 'anon'; name = ''
            elif len(stmt) >= 2 and stmt[0] in ('namespace', 'inline') and 'namespace' in stmt and '(' not in stmt and '=' not in stmt:
                kind = 'ns'; name = ''.join(stmt[stmt.index('namespace')+1:])
            elif at_ns_level() and stmt and stmt[0] == 'enum' and 'class' not in stmt[:2] and 'struct' not in stmt[:2]:
                kind = 'enum'; name = ''
            else:
                name = ''
            if at_ns_level() and kind in ('other', 'enum'):
                record(stmt, names, publics, in_anon(), nspath())
            stack.append((kind, name))
            stmt = []
            continue
        if t == '}':
            if stack:
                stack.pop()
            stmt = []
            continue
        if stack and stack[-1][0] == 'enum':
            if in_anon_enum(stack) and re.match(r'[A-Za-z_]\w*$', t) and idx + 1 < len(toks) and toks[idx+1] in (',', '=', '}'):
                names.add(nspath() + '::' + t)
            continue
        if not at_ns_level():
            continue
        if t == ';' and paren == 0:
            record(stmt, names, publics, in_anon(), nspath())
            stmt = []
            continue
        stmt.append(t)
    return names

def in_anon_enum(stack):
    return any(k == 'anon' for k, _ in stack[:-1])

def record(stmt, names, publics, anon, ns):
    if not stmt:
        return
    if stmt[0] == 'namespace' or (stmt[0] == 'using' and 'namespace' in stmt):
        return
    if stmt[0] == 'using' and '=' not in stmt:
        # A using-declaration brings a name into the namespace around it,
        # where it meets a neighbour's file-local name of the same spelling.
        if re.match(r'[A-Za-z_]\w*$', stmt[-1]):
            publics.add(ns + '::' + stmt[-1])
        return
    local = anon or 'static' in stmt[:3] or 'inline' in stmt[:3]
    if not local:
        # A name this file defines for others: it clashes with a
        # neighbour's file-local name of the same spelling.
        names = publics
        if stmt[0] in ('extern', 'friend', 'typedef', 'template') or 'operator' in stmt:
            return
    s = list(stmt)
    # template<...> prefix
    if s and s[0] == 'template':
        depth = 0
        for j, t in enumerate(s):
            if t == '<': depth += 1
            elif t == '>':
                depth -= 1
                if depth == 0:
                    s = s[j+1:]; break
    if not s:
        return
    if s[0] == 'using' and len(s) >= 3 and s[2] == '=':
        names.add(ns + '::' + s[1] + '=' + ''.join(s[3:])); return
    if s[0] == 'using':
        return
    if re.match(r'[A-Z][A-Z0-9_]+$', s[0]) and len(s) > 1 and s[1] == '(':
        return
    if s[0] in ('struct', 'class', 'union', 'enum'):
        rest = [t for t in s[1:] if t not in ('class', 'struct')]
        for t in rest:
            if re.match(r'[A-Za-z_]\w*$', t) and t not in KEYWORDS and t not in ('final',):
                names.add(ns + '::' + t); break
        return
    # function: identifier before the first '(' at depth 0 of <>
    depth = 0
    for j, t in enumerate(s):
        if t == '<': depth += 1
        elif t == '>': depth = max(0, depth - 1)
        elif depth == 0 and t in ('(', '=', '[', '{') or (depth == 0 and t == ','):
            if j > 0 and re.match(r'[A-Za-z_]\w*$', s[j-1]) and s[j-1] not in KEYWORDS:
                if t == '(' and j > 1 and s[j-2] == 'operator':
                    break
                if not (j > 1 and s[j-2] == '::'):
                    names.add(ns + '::' + s[j-1])
            break
    else:
        if len(s) >= 2 and re.match(r'[A-Za-z_]\w*$', s[-1]) and s[-1] not in KEYWORDS:
            names.add(ns + '::' + s[-1])

if __name__ == '__main__':
    res = {p: sorted(locals_of(p)) for p in sys.argv[1:]}
    json.dump(res, sys.stdout, indent=1)
