#!/usr/bin/env python3
"""Sends the same command text through the real curl and through `sablewick run`,
each to a loopback recorder, and compares the raw requests they send.

Compared, request by request:
  - the request line;
  - the header fields, each name's lines in their order, with letter case and value
    (without the blanks around it, which HTTP gives no meaning; the order between
    different names is reported, never required);
  - the body bytes (de-chunked; the framing fields are compared as fields);
  - a multipart body part by part, with the boundaries normalised.

Driven by a table of commands (commands.tsv beside this file) and by a seeded random
generator that draws options from curl's option list with plausible values.

Each table row carries a tag:
  same              must be byte-equal;
  design:NAME       a difference kept by design (DESIGN below), forgiven by name only;
  gap:OWNER         a known gap that other work will close: reported, never failing.
A gap row that passes is reported too, so that its tag can be dropped.

Exit status 0 when every row that must pass does; 1 otherwise.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent

# The differences kept by design: each name, what differs and why. The README's
# "What Sablewick reads from a cURL command" section lists the same entries.
DESIGN = {
    "json-type": "A -d body that is valid JSON gets Content-Type: application/json where "
    "curl says application/x-www-form-urlencoded: servers read JSON by its type, and a "
    "pasted JSON body is meant as JSON.",
    "redirect": "Redirects are followed without -L: the card shows the answer, not a "
    "bare 3xx. The first request is compared; the ones after it are the follow-up.",
    "form-file-type": "A form file's part is typed from the system's media-type list "
    "(/etc/mime.types), where curl knows a dozen extensions and calls the rest "
    "application/octet-stream.",
    "form-blank-part": "A form row with nothing in it (-F '=': no name, no text, no file) "
    "is left out, where curl sends an empty part without a name: a draft's empty last row, "
    "as an editor keeps one, must never send a part by accident.",
    "form-declared-type": "A form goes as multipart/form-data (or the multipart type the "
    "command names) when the command declares another type for it: its parts can be read "
    "under no other type, and a card's body switched to a form must not keep the type of the "
    "text it was. curl sends the declared type with a boundary (\"text/plain; boundary=...\").",
}


# ---------------------------------------------------------------------------------
# The recorder


@dataclasses.dataclass
class Request:
    line: str
    fields: list  # [(name, value)] as they came
    body: bytes
    raw_head: bytes


class Recorder:
    """Raw TCP on 127.0.0.1: records each request and answers by its mode.

    Modes (the row's server column):
      ok        200 with a tiny text body;
      digest    401 with a Digest challenge unless the request has Authorization;
      basic     401 with a Basic challenge unless the request has Authorization;
      redirect  302 to /y for /x, then 200.
    Every answer closes the connection, so each request comes on a new one.
    """

    def __init__(self) -> None:
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.mode = "ok"
        self.requests: list[Request] = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def reset(self, mode: str) -> None:
        with self.lock:
            self.mode = mode
            self.requests = []

    def taken(self) -> list[Request]:
        with self.lock:
            return list(self.requests)

    def _serve(self) -> None:
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._handle, args=(conn,), daemon=True).start()

    def _handle(self, conn: socket.socket) -> None:
        conn.settimeout(5)
        try:
            request = self._read(conn)
            if request is None:
                return
            with self.lock:
                self.requests.append(request)
                mode = self.mode
            conn.sendall(self._answer(mode, request))
        except OSError:
            pass
        finally:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    @staticmethod
    def _answer(mode: str, request: Request) -> bytes:
        names = {n.lower() for n, _ in request.fields}
        extra = b""
        status = b"200 OK"
        if mode == "digest" and "authorization" not in names:
            status = b"401 Unauthorized"
            extra = b'WWW-Authenticate: Digest realm="r", nonce="abc123", qop="auth"\r\n'
        elif mode == "basic" and "authorization" not in names:
            status = b"401 Unauthorized"
            extra = b'WWW-Authenticate: Basic realm="r"\r\n'
        elif mode == "redirect" and request.line.split(" ")[1].startswith("/x"):
            status = b"302 Found"
            extra = b"Location: /y\r\n"
        return (b"HTTP/1.1 " + status + b"\r\n" + extra +
                b"Content-Type: text/plain\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n")

    @staticmethod
    def _read(conn: socket.socket) -> Request | None:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return None
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        # A field's value is what lies between the blanks around it: HTTP gives them no
        # meaning, and curl sends them as the command wrote them.
        fields = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields.append((name, value.strip(" \t")))
        names = {n.lower(): v for n, v in fields}
        if names.get("expect", "").lower() == "100-continue":
            conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        body = rest
        if "chunked" in names.get("transfer-encoding", "").lower():
            body = Recorder._dechunk(conn, body)
        elif "content-length" in names:
            try:
                length = int(names["content-length"])
            except ValueError:
                length = 0
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                body += chunk
            body = body[:length]
        return Request(lines[0], fields, body, head)

    @staticmethod
    def _dechunk(conn: socket.socket, data: bytes) -> bytes:
        out = b""

        def need(n: int) -> None:
            nonlocal data
            while len(data) < n:
                chunk = conn.recv(65536)
                if not chunk:
                    raise OSError("short chunked body")
                data += chunk

        while True:
            while b"\r\n" not in data:
                need(len(data) + 1)
            size_line, _, data = data.partition(b"\r\n")
            size = int(size_line.split(b";")[0], 16)
            if size == 0:
                while b"\r\n" not in data:  # trailers end with an empty line
                    need(len(data) + 1)
                return out
            need(size + 2)
            out += data[:size]
            data = data[size + 2:]


# ---------------------------------------------------------------------------------
# Comparing two requests


def field_value(request: Request, name: str) -> str | None:
    for n, v in request.fields:
        if n.lower() == name:
            return v
    return None


MULTIPART = re.compile(r"multipart/[^;]*(?:;[^;]*)*?;\s*boundary=(\"?)([^\";]+)\1", re.I)
# Any type with a boundary: curl's form under a type the command declares.
BOUNDARY = re.compile(r"^[^;]*(?:;[^;]*)*?;\s*boundary=(\"?)([^\";]+)\1", re.I)


def normalised_multipart(request: Request, any_type: bool = False
                         ) -> tuple[Request, list[bytes] | None]:
    """The request with its boundary replaced, and its parts; None when not multipart
    (with `any_type`, any type with a boundary that starts the body counts)."""
    content_type = field_value(request, "content-type") or ""
    match = MULTIPART.search(content_type)
    if not match and any_type:
        match = BOUNDARY.search(content_type)
        if match and not request.body.startswith(b"--" + match.group(2).encode("latin-1")):
            match = None
    if not match:
        return request, None
    boundary = match.group(2)
    fields = []
    for n, v in request.fields:
        if n.lower() == "content-type":
            v = v.replace(boundary, "BOUNDARY")
        if n.lower() == "content-length":
            v = "(multipart)"  # the boundaries' lengths differ; the parts are compared
        fields.append((n, v))
    body = request.body.replace(boundary.encode("latin-1"), b"BOUNDARY")
    # A part that nests parts of its own ("-F 'f=@a,b'") has a boundary of its own.
    for n, nested in enumerate(dict.fromkeys(m.group(2) for m in NESTED.finditer(body))):
        body = body.replace(nested, b"NESTED%d" % n)
    parts = body.split(b"--BOUNDARY")
    return dataclasses.replace(request, fields=fields, body=body), parts


NESTED = re.compile(rb"\r\nContent-Type: multipart/[^;\r]*;\s*boundary=(\"?)([^\";\r]+)\1\r\n",
                    re.I)
FORM_PART_TYPE = re.compile(rb"(filename=\"[^\"]*\"\r\nContent-Type: )[^\r]*")


def compare(curl: Request, ours: Request, design: set) -> tuple[list[str], list[str]]:
    """Differences that count, and notes that don't (order between names)."""
    problems: list[str] = []
    notes: list[str] = []
    declared_type = "form-declared-type" in design
    curl, curl_parts = normalised_multipart(curl, declared_type)
    ours, our_parts = normalised_multipart(ours)
    if declared_type and curl_parts is not None and our_parts is not None and \
            not MULTIPART.search(field_value(curl, "content-type") or ""):
        curl = dataclasses.replace(curl, fields=[
            (n, field_value(ours, "content-type") if n.lower() == "content-type" else v)
            for n, v in curl.fields])
        curl_parts = [p.replace(b"Content-Disposition: attachment", b"Content-Disposition: form-data")
                      for p in curl_parts]
    if "form-blank-part" in design and curl_parts is not None:
        curl_parts = [p for p in curl_parts if p != b"\r\nContent-Disposition: form-data\r\n\r\n\r\n"]
    if curl.line != ours.line:
        problems.append(f"request line: curl {curl.line!r}, sablewick {ours.line!r}")

    def grouped(request: Request) -> dict:
        out: dict = {}
        for n, v in request.fields:
            if n.lower() == "authorization" and v.startswith("Digest "):
                # The client's nonce is random, and the response hash follows from it.
                v = re.sub(r'(cnonce|response)="[^"]*"', r'\1="…"', v)
            out.setdefault(n.lower(), []).append(f"{n}: {v}")
        return out

    mine, theirs = grouped(ours), grouped(curl)
    if "json-type" in design:
        if theirs.get("content-type") == ["Content-Type: application/x-www-form-urlencoded"] and \
                mine.get("content-type") == ["Content-Type: application/json"]:
            mine["content-type"] = theirs["content-type"]
    for name in sorted(set(mine) | set(theirs)):
        a, b = theirs.get(name), mine.get(name)
        if a == b:
            continue
        if a is None:
            problems.append(f"extra field {b}")
        elif b is None:
            problems.append(f"missing field {a}")
        else:
            problems.append(f"field {name}: curl {a}, sablewick {b}")
    order = lambda r: list(dict.fromkeys(n.lower() for n, _ in r.fields))
    if not problems and order(curl) != order(ours):
        notes.append("order of field names differs: curl " + ", ".join(order(curl)) +
                     "; sablewick " + ", ".join(order(ours)))
    if curl_parts is not None and our_parts is not None:
        if "form-file-type" in design:
            our_parts = [FORM_PART_TYPE.sub(rb"\1TYPE", p) for p in our_parts]
            curl_parts = [FORM_PART_TYPE.sub(rb"\1TYPE", p) for p in curl_parts]
        if len(curl_parts) != len(our_parts):
            problems.append(f"multipart: curl {len(curl_parts) - 2} parts, "
                            f"sablewick {len(our_parts) - 2}")
        for i, (a, b) in enumerate(zip(curl_parts, our_parts)):
            if a != b:
                problems.append(f"multipart part {i}: curl {a[:200]!r}, sablewick {b[:200]!r}")
    elif curl.body != ours.body:
        problems.append(f"body: curl {curl.body[:200]!r} ({len(curl.body)} bytes), "
                        f"sablewick {ours.body[:200]!r} ({len(ours.body)} bytes)")
    return problems, notes


# ---------------------------------------------------------------------------------
# Running one command both ways


@dataclasses.dataclass
class Row:
    tag: str
    mode: str
    command: str
    origin: str  # "table:LINE" or "random:N"


@dataclasses.dataclass
class Outcome:
    row: Row
    verdict: str  # pass, fail, gap, gap-passes, silent (curl sent nothing)
    problems: list
    notes: list


class Runner:
    def __init__(self, sablewick: str, curl: str, workdir: Path) -> None:
        self.sablewick = str(Path(sablewick).resolve())
        self.curl = curl
        self.workdir = workdir
        self.recorder = Recorder()
        self.url = f"http://127.0.0.1:{self.recorder.port}/x"
        # Neither program may read the user's settings or go through a proxy.
        self.env = {k: v for k, v in os.environ.items()
                    if not k.lower().endswith("_proxy") and k not in ("CURL_HOME",)}
        self.env.update(HOME=str(workdir), XDG_CONFIG_HOME=str(workdir), NO_COLOR="1",
                        PATH=str(Path(curl).parent) + os.pathsep + os.environ.get("PATH", ""))

    def text(self, command: str) -> str:
        return command.replace("{url}", self.url).replace("{port}", str(self.recorder.port))

    def _capture(self, mode: str, argv: list[str]) -> tuple[list[Request], int]:
        self.recorder.reset(mode)
        try:
            # Both read the same standard input, for "-T -" and "-d @-".
            with open(self.workdir / "stdin.txt", "rb") as stdin:
                done = subprocess.run(argv, cwd=self.workdir, env=self.env, stdin=stdin,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=20)
            status = done.returncode
        except subprocess.TimeoutExpired:
            status = -1
        # A request whose answer was cut short is still on its way in.
        for _ in range(50):
            taken = self.recorder.taken()
            if taken or status in (2, 3, 6, 7, 26, 43, 48, 49):
                break
            time.sleep(0.01)
        return self.recorder.taken(), status

    def run(self, row: Row) -> Outcome:
        text = self.text(row.command)
        # The real shell reads the words for curl, as it would where the command was copied:
        # each line with its prompt ("$ ") left off, as a person runs it.
        theirs, _ = self._capture(row.mode, ["bash", "-c", PROMPT.sub("", text)])
        ours, _ = self._capture(row.mode, [self.sablewick, "run", "--allow-files",
                                           "--format", "json", text])
        # A drawn command may meet any of the differences kept by design.
        design = set(DESIGN) if row.tag == "design:*" else \
            {row.tag[len("design:"):]} if row.tag.startswith("design:") else set()
        problems: list[str] = []
        notes: list[str] = []
        if not theirs:
            if ours:
                # What curl refuses is refused: a table row that sends anyway fails.
                message = "curl sent nothing; sablewick sent " + ours[0].line
                if row.origin.startswith("random:"):
                    notes.append(message)
                else:
                    problems.append(message)
                    verdict = "gap" if row.tag.startswith("gap:") else "fail"
                    return Outcome(row, verdict, problems, notes)
            return Outcome(row, "silent", problems, notes)
        if "redirect" in design and len(ours) > len(theirs):
            ours = ours[:len(theirs)]
        if len(theirs) != len(ours):
            problems.append(f"curl sent {len(theirs)} request(s), sablewick {len(ours)}")
        for i, (a, b) in enumerate(zip(theirs, ours)):
            p, n = compare(a, b, design)
            prefix = f"request {i + 1}: " if len(theirs) > 1 else ""
            problems += [prefix + x for x in p]
            notes += [prefix + x for x in n]
        if row.tag.startswith("gap:"):
            verdict = "gap-passes" if not problems else "gap"
        else:
            verdict = "fail" if problems else "pass"
        return Outcome(row, verdict, problems, notes)


# ---------------------------------------------------------------------------------
# The table and the random generator


PROMPT = re.compile(r"^[ \t]*\$[ \t]+", re.M)


def read_table(path: Path) -> list[Row]:
    rows = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        tag, mode, command = line.split("\t", 2)
        command = command.replace("\\n", "\n")  # a paste of several lines
        if not (tag == "same" or tag.startswith("gap:") or tag == "design:*" or
                (tag.startswith("design:") and tag[7:] in DESIGN)):
            raise SystemExit(f"{path}:{number}: unknown tag {tag!r}")
        rows.append(Row(tag, mode, command, f"{path.name}:{number}"))
    return rows


def shell_quote(word: str) -> str:
    return "'" + word.replace("'", "'\"'\"'") + "'"


# Options the random part never draws: they send nothing, send it elsewhere than the
# recorder, read the user's files or settings, or start more transfers.
NEVER = {
    "config", "disable", "help", "manual", "version", "libcurl", "next", "parallel",
    "parallel-immediate", "parallel-max", "proxy", "preproxy", "socks4", "socks4a",
    "socks5", "socks5-hostname", "proxy1.0", "unix-socket", "abstract-unix-socket",
    "connect-to", "resolve", "interface", "local-port", "ipv6", "http2-prior-knowledge",
    "http3", "http3-only", "http0.9", "proto", "proto-default", "proto-redir", "doh-url",
    "dns-interface", "dns-ipv4-addr", "dns-ipv6-addr", "dns-servers", "url", "netrc",
    "netrc-file", "netrc-optional", "alt-svc", "hsts", "engine", "tlsauthtype", "tlsuser",
    "tlspassword", "proxy-tlsauthtype", "proxy-tlsuser", "proxy-tlspassword", "crlf",
    "use-ascii", "upload-file", "tcp-fastopen", "continue-at", "remote-header-name",
    "ftp-port", "telnet-option", "quote", "egd-file", "random-file", "krb", "metalink",
    "false-start", "no-npn", "sslv2", "sslv3", "ntlm-wb", "delegation", "form-escape",
    "head", "stderr", "trace", "trace-ascii", "dump-header", "output", "output-dir",
    "remote-name", "remote-name-all", "create-dirs", "etag-compare", "etag-save",
    "cookie-jar", "xattr", "haproxy-protocol", "max-filesize", "ignore-content-length",
    "cert-status", "time-cond", "raw", "key", "cert", "cacert", "capath",
    "crlfile", "pinnedpubkey", "proxy-cacert", "proxy-capath", "proxy-crlfile",
    "proxy-cert", "proxy-key", "proxy-pinnedpubkey",
}

# Options that shape the request in ways Sablewick does not carry yet: a random command with
# one of them is a known gap.
GAP: dict = {}

# Options whose name in the list is newer than the oracle's: the older spelling.
RENAMED = {"show-headers": "include"}

# Plausible values, by the option or by the kind of value it takes.
VALUES_BY_OPTION = {
    "header": ["X-Trace: 1", "Accept: application/json", "X-Empty;", "User-Agent: probe/1",
               "X-A: 1", "Content-Type: text/plain", "Cache-Control: no-cache",
               "Accept-Language: en", "Connection: keep-alive"],
    "proxy-header": ["X-Proxy: 1"],
    "data": ["a=1", "name=ada&x=2", '{"a":1,"b":[1,2]}', "@body.txt", "plain text"],
    "data-ascii": ["a=1", "@body.txt"],
    "data-binary": ["a=1", "@body.txt", '{"k": "v"}'],
    "data-raw": ["a=1", "@literal", "x y"],
    "data-urlencode": ["q=hello world", "=a&b", "name@form.txt", "a b!$'()", "@form.txt",
                       "n=a+b=c"],
    "url-query": ["q=1", "x=hello world", "+raw=%41", "x y", "n=a&b"],
    "form": ["f=1", "file=@form.txt", "meta={};type=application/json",
             "a=b;type=text/html;charset=utf-8", "f=@form.txt;type=text/plain",
             "n=<form.txt", "f=@form.txt;filename=x.pdf", 'f=@"form.txt";filename="a b.txt"',
             'a="q;r"', "f=@pic.png", "a=b;filename=n.txt", "a=b;",
             "a=b;headers=X-R: 1", "a=hello;encoder=base64", "f=@form.txt;encoder=8bit"],
    "json": ['{"a":1}', "[1", "2]", "@data.json"],
    "form-string": ["s=@notafile", "t=text"],
    "user": ["ada:secret", "bob:p%40ss"],
    "user-agent": ["probe/2.0", "Mozilla/5.0 (X11)"],
    "referer": ["http://example.org/from", "https://r.example/"],
    "cookie": ["a=1", "session=abc; theme=dark"],
    "request": ["GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"],
    "oauth2-bearer": ["tok123"],
    "write-out": ["%{http_code}"],
    "proxy-user": ["p:q"],
    "noproxy": ["example.org"],
    "aws-sigv4": ["aws:amz:us-east-1:s3"],
    "request-target": ["/other"],
    "range": ["0-99"],
    "tls-max": ["1.2"],
    "ciphers": ["ECDHE-RSA-AES128-GCM-SHA256"],
    "tls13-ciphers": ["TLS_AES_128_GCM_SHA256"],
    "curves": ["X25519"],
    "cert-type": ["PEM"], "key-type": ["PEM"], "proxy-cert-type": ["PEM"],
    "proxy-key-type": ["PEM"], "ftp-method": ["nocwd"], "ftp-ssl-ccc-mode": ["active"],
    "limit-rate": ["100M"], "rate": ["100/s"], "speed-limit": ["1"], "create-file-mode": ["0644"],
    "max-redirs": ["5"], "retry": ["0"], "expect100-timeout": ["1"],
    "happy-eyeballs-timeout-ms": ["200"], "keepalive-time": ["30"],
}

VALUES_BY_KIND = {
    "<seconds>": ["10", "30"], "<num>": ["2"], "<file>": ["form.txt"],
    "<filename>": ["form.txt"], "<dir>": ["."], "<name>": ["n"], "<list>": ["a"],
    "<string>": ["s"], "<address>": ["a@example.org"], "<phrase>": ["pw"],
    "<key>": ["k"], "<command>": ["NOOP"], "<type>": ["PEM"], "<path>": ["/x"],
    "<hashes>": ["sha256//AAAA"], "<data>": ["a=1"], "<speed>": ["100M"],
    "<no-proxy-list>": ["example.org"], "<protocols>": ["=http"], "<level>": ["none"],
    "<identity>": ["id"], "<options>": ["AUTH=*"], "<md5>": ["0" * 32],
    "<sha256>": ["A" * 43 + "="], "<host[:port]>": ["h:1"],
    "<certificate[:password]>": ["form.txt"], "<cert[:passwd]>": ["form.txt"],
    "<active/passive>": ["active"], "<user:password>": ["u:p"], "<ms>": ["200"],
    "<URL>": ["http://example.org/"], "<format>": ["%{http_code}"], "<token>": ["t"],
    "<mode>": ["0644"], "<bytes>": ["1M"], "<integer>": ["1"], "<value>": ["512"],
    "<method>": ["nocwd"], "<name=content>": ["f=1"], "<name=string>": ["s=1"],
    "<header/@file>": ["X-R: 1"], "<VERSION>": ["1.2"], "<LEVEL>": ["none"],
    "<offset>": ["0"], "<time>": ["19 Oct 2020"], "<max request rate>": ["10/s"],
    "<priority>": ["1"], "<range>": ["0-9"],
}


def version_tuple(text: str) -> tuple:
    try:
        return tuple(int(x) for x in text.split("."))
    except ValueError:
        return (99,)


def load_options(path: Path, curl_version: tuple) -> list[dict]:
    options = []
    header = None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            continue
        row = dict(zip(header, cells))
        # The oracle knows only the options it had; "deprecated" ones may be refused.
        if version_tuple(row.get("added", "99")) > curl_version:
            continue
        if "deprecated" in row.get("category", "") or row["long"] in NEVER:
            continue
        options.append(row)
    return options


def random_rows(options: list[dict], count: int, seed: int) -> list[Row]:
    chooser = random.Random(seed)
    rows = []
    for n in range(count):
        groups = []
        owners = set()
        for option in chooser.sample(options, chooser.randint(1, 4)):
            name = option["long"]
            spelled = ("-" + option["short"]) if option.get("short") and chooser.random() < 0.5 \
                else "--" + RENAMED.get(name, name)
            group = [spelled]
            if option.get("arg"):
                values = VALUES_BY_OPTION.get(name) or VALUES_BY_KIND.get(option["arg"]) or ["1"]
                group.append(shell_quote(chooser.choice(values)))
            groups.append(" ".join(group))
            if name in GAP:
                owners.add(GAP[name])
        # The words that read differently most often are drawn more often than the
        # rest of the list: a form part, a data option, a query piece, -G.
        if chooser.random() < 0.5:
            spelled, name = chooser.choice(FOCUS)
            values = VALUES_BY_OPTION.get(name, [])
            groups.append(spelled if not values else
                          spelled + " " + shell_quote(chooser.choice(values)))
        # One URL, or a glob of a few (one request for each), in curl's order.
        url = chooser.choice(GLOBS) if chooser.random() < 0.15 else "{url}"
        groups.insert(chooser.randint(0, len(groups)), url)
        text = " ".join(["curl"] + groups)
        # Sometimes a paste of two commands: --next, -:, a ";" or a line each with a prompt.
        # Never after a command with data next to a form: curl refuses that one and goes
        # on with the next, where Sablewick sends the form and drops the data by design.
        if chooser.random() < 0.12 and not DATA_WITH_FORM.search(text):
            joined = chooser.choice(PASTES)
            text = joined.replace("FIRST", text)
        tag = "gap:" + ",".join(sorted(owners)) if owners else "design:*"
        rows.append(Row(tag, "ok", text, f"random:{seed}:{n}"))
    return rows


DATA_WITH_FORM = re.compile(r"(?=.*\s(-F|--form|--form-string)\s)"
                            r"(?=.*\s(-d|--data[-a-z]*|--json)\s)")
FOCUS = [("-F", "form"), ("--form", "form"), ("-d", "data"), ("--data-urlencode", "data-urlencode"),
         ("--url-query", "url-query"), ("--json", "json"), ("-G", "get"),
         ("--data-binary", "data-binary"), ("--form-string", "form-string")]
GLOBS = ["'{url}/{a,b}'", "'{url}/[1-2]'", "'{url}?p=[a-b]'", "'{url}/{x,y}/[1-2]'"]
PASTES = ["FIRST --next -H 'X-N: 1' {url}/n", "FIRST -: {url}/n", "FIRST; curl -d n=1 {url}/n",
          "$ FIRST\n$ curl {url}/n"]


# ---------------------------------------------------------------------------------


def make_fixtures(workdir: Path) -> None:
    (workdir / "body.txt").write_bytes(b"a=1\r\nb=2\nc=3\n")
    (workdir / "data.json").write_bytes(b'{"a": 1,\n  "b": [1, 2]}\n')
    (workdir / "form.txt").write_bytes(b"hello form\n")
    (workdir / "upload.bin").write_bytes(bytes(range(1, 64)) + b"\r\n\xff")
    (workdir / "stdin.txt").write_bytes(b"from standard input\r\nline 2\n")
    (workdir / "big.bin").write_bytes(bytes(range(256)) * 5000)  # over 1 MB
    (workdir / "headers.txt").write_bytes(b"X-File-A: 1\r\nX-File-B:  two \n\nX-File-C;\n")
    (workdir / "note.csv").write_bytes(b"a,b\n1,2\n")
    (workdir / "pic.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    (workdir / "cookies.txt").write_text(
        "# Netscape HTTP Cookie File\n"
        "127.0.0.1\tFALSE\t/\tFALSE\t0\tc1\tv1\n"
        "127.0.0.1\tFALSE\t/x\tFALSE\t0\tc2\tv2\n")


def curl_version(curl: str) -> tuple:
    out = subprocess.run([curl, "--version"], capture_output=True, text=True).stdout
    match = re.match(r"curl (\d+)\.(\d+)\.(\d+)", out)
    return tuple(int(x) for x in match.groups()) if match else (0,)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sablewick", required=True)
    parser.add_argument("--curl", default=shutil.which("curl") or "/usr/bin/curl")
    parser.add_argument("--table", default=str(HERE / "commands.tsv"))
    parser.add_argument("--options", default=str(HERE.parent.parent.parent / "shared" /
                                                 "curl-options.tsv"))
    parser.add_argument("--random", type=int, default=200, help="random commands to draw")
    parser.add_argument("--seed", type=int, default=21)
    parser.add_argument("--only", help="run only rows whose command holds this text")
    parser.add_argument("--verbose", action="store_true", help="print every row")
    parser.add_argument("--jobs", type=int, default=4, help="commands run at once")
    args = parser.parse_args()

    if not Path(args.curl).exists():
        print(f"curl not found at {args.curl}", file=sys.stderr)
        return 1
    rows = read_table(Path(args.table))
    version = curl_version(args.curl)
    options_path = Path(args.options)
    if args.random and not options_path.exists():
        # A checkout without the option list beside it still runs its table.
        options_path = Path(os.environ.get("SABLEWICK_CURL_OPTIONS", "/work/shared/curl-options.tsv"))
    if args.random and options_path.exists():
        rows += random_rows(load_options(options_path, version), args.random, args.seed)
    elif args.random:
        print(f"note: no option list at {args.options}: random part skipped")
    if args.only:
        rows = [r for r in rows if args.only in r.command]

    started = time.monotonic()
    # A few workers, each with its own recorder and working directory: most of a
    # command's time is spent starting the two programs, not on a core.
    workers = max(1, min(args.jobs, len(rows)))
    with tempfile.TemporaryDirectory(prefix="wire-") as directory:
        runners = []
        for n in range(workers):
            workdir = Path(directory) / str(n)
            workdir.mkdir()
            make_fixtures(workdir)
            runners.append(Runner(args.sablewick, args.curl, workdir))

        def work(n: int) -> list:
            return [(i, runners[n].run(rows[i])) for i in range(n, len(rows), workers)]

        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            done = [pair for chunk in pool.map(work, range(workers)) for pair in chunk]
        outcomes = [outcome for _, outcome in sorted(done, key=lambda pair: pair[0])]

    def show(outcome: Outcome) -> None:
        print(f"  [{outcome.row.origin}] {outcome.row.tag} {outcome.row.mode}: {outcome.row.command}")
        for p in outcome.problems:
            print(f"      - {p}")
        for n in outcome.notes:
            print(f"      . {n}")

    groups: dict = {}
    for outcome in outcomes:
        groups.setdefault(outcome.verdict, []).append(outcome)
    for verdict, title in [("fail", "FAILED (must send what curl sends)"),
                           ("gap", "Known gaps (tagged, not failing)"),
                           ("gap-passes", "Tagged as gaps but now the same: drop the tag"),
                           ("silent", "curl sent nothing (not counted)")]:
        if groups.get(verdict):
            print(f"{title}: {len(groups[verdict])}")
            for outcome in groups[verdict]:
                show(outcome)
    if args.verbose:
        for outcome in groups.get("pass", []):
            show(outcome)
    print("By-design differences:")
    for name, reason in DESIGN.items():
        print(f"  {name}: {reason}")
    for part in ("table", "random"):
        mine = [o for o in outcomes if o.row.origin.startswith("random") == (part == "random")]
        counted = [o for o in mine if o.verdict != "silent"]
        same = [o for o in counted if o.verdict in ("pass", "gap-passes")]
        if counted:
            print(f"{part}: {len(same)}/{len(counted)} send the same request as curl "
                  f"({100.0 * len(same) / len(counted):.1f}%); "
                  f"{len(groups.get('fail', []) and [o for o in mine if o.verdict == 'fail'])} "
                  f"failing, {len([o for o in mine if o.verdict == 'gap'])} known gaps, "
                  f"{len(mine) - len(counted)} where curl sent nothing")
    print(f"{len(outcomes)} commands in {time.monotonic() - started:.1f} s")
    return 1 if groups.get("fail") else 0


if __name__ == "__main__":
    sys.exit(main())
