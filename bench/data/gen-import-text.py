#!/usr/bin/env python3
"""gen-import-text.py DIR: writes DIR/cmd_10m_text.txt, a `curl --data-raw` command
whose ~10 MB JSON body is records of ordinary text that isn't ASCII: names,
cities and notes in Latin with accents, Greek, Cyrillic, Arabic, Hebrew, Hindi,
Chinese, Japanese and Korean, a few emoji, and the escapes such text carries
(quotes, line breaks, tabs). No typographic quotes, dashes or no-break spaces:
the importer straightens those in any pasted command. Seeded: the same bytes on
every machine."""
import json
import os
import random
import sys

SEED = 25
WORDS = {
    "latin": ["café", "naïve", "façade", "jalapeño", "Zürich", "São", "Paulo", "Łódź", "Kraków",
              "Ærø", "Øresund", "Dvořák", "Škoda", "Íslenska", "Brontë", "Mühle", "straße"],
    "greek": ["καλημέρα", "Αθήνα", "Θεσσαλονίκη", "ουρανός", "θάλασσα", "φίλος", "λόγος"],
    "cyrillic": ["привет", "Москва", "Санкт-Петербург", "Київ", "дружба", "книга", "улица",
                 "Новосибирск", "Љубљана"],
    "arabic": ["مرحبا", "القاهرة", "بيروت", "كتاب", "شارع", "صديق"],
    "hebrew": ["שלום", "ירושלים", "תל אביב", "ספר", "רחוב"],
    "hindi": ["नमस्ते", "दिल्ली", "मुंबई", "पुस्तक", "मित्र"],
    "chinese": ["你好", "北京", "上海", "深圳", "图书馆", "朋友", "街道", "数据"],
    "japanese": ["こんにちは", "東京", "大阪", "京都", "ありがとう", "図書館", "カタカナ"],
    "korean": ["안녕하세요", "서울", "부산", "도서관", "친구"],
    "emoji": ["🙂", "🚀", "☕", "🎉", "👍🏽"],
}
SCRIPTS = list(WORDS)


def phrase(r, lo, hi):
    script = r.choice(SCRIPTS)
    words = [r.choice(WORDS[script if r.random() < 0.85 else r.choice(SCRIPTS)])
             for _ in range(r.randint(lo, hi))]
    return " ".join(words)


def record(r, i):
    note = phrase(r, 6, 20)
    if r.random() < 0.3:
        note += "\n" + phrase(r, 2, 6)
    if r.random() < 0.2:
        note += "\t«" + phrase(r, 1, 3) + "» said \"" + phrase(r, 1, 2) + "\""
    return {
        "id": i,
        "name": phrase(r, 2, 3),
        "city": phrase(r, 1, 2),
        "title": phrase(r, 3, 8),
        "tags": [phrase(r, 1, 1) for _ in range(r.randint(1, 4))],
        "note": note,
        "score": round(r.uniform(0, 100), 2),
        "active": r.random() < 0.5,
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    r = random.Random(SEED)
    parts = []
    size = 0
    i = 0
    while size < 10_000_000:
        part = json.dumps(record(r, i), ensure_ascii=False, separators=(",", ":"))
        parts.append(part)
        size += len(part.encode("utf-8")) + 1
        i += 1
    body = "[" + ",".join(parts) + "]"
    head = ("curl -X POST https://api.example.test/v1/notes -H 'Content-Type: application/json' "
            "--data-raw ")
    quoted = "'" + body.replace("'", "'\\''") + "'"
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], "cmd_10m_text.txt"), "wb") as f:
        f.write((head + quoted + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
