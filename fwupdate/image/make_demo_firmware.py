#!/usr/bin/env python3
"""Writes the bundled demo firmware of both editions as plain Intel HEX files.

Each image holds a run of pseudo-random bytes from 0x1200 (page 9) up and, in page
124, the device code and version at offsets 507 to 509; offsets 510 and 511 stay
free for the validation signature. Records are separated by one LF and the file
length (N) is fixed per edition.

    fwupdate/image/make_demo_firmware.py     # from the repository root
"""

from pathlib import Path

FIRST_ADDRESS = 0x1200
IDENTITY_ADDRESS = 124 * 512 + 507
DEVICE_CODE = 0x84
RECORD_BYTES = 16
EOF_RECORD = ":00000001FF\n"

EDITIONS = [
    # folder, N, version (high, low), pattern seed
    ("current", 17958, (0x02, 0x01), 0x2101),
    ("classic", 17948, (0x01, 0x09), 0x1909),
]


def record(address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, 0x00]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + body.hex().upper() + f"{checksum:02X}\n"


def record_length(count):
    return 12 + 2 * count


def data_record_sizes(text_length):
    """Record sizes whose records fill exactly text_length characters."""
    full, rest = divmod(text_length, record_length(RECORD_BYTES))
    if rest and rest < record_length(1):
        full -= 1
        rest += record_length(RECORD_BYTES)
    sizes = [RECORD_BYTES] * full
    if rest:
        assert rest % 2 == 0
        sizes.append((rest - 12) // 2)
    return sizes


def pattern(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 16 & 0xFF


def image_text(length, version, seed):
    identity = record(IDENTITY_ADDRESS, [DEVICE_CODE, *version])
    data_length = length - len(identity) - len(EOF_RECORD)
    lines = []
    address = FIRST_ADDRESS
    byte = pattern(seed)
    for size in data_record_sizes(data_length):
        lines.append(record(address, [next(byte) for _ in range(size)]))
        address += size
    assert address <= 124 * 512
    text = "".join(lines) + identity + EOF_RECORD
    assert len(text) == length
    return text


def main():
    root = Path(__file__).resolve().parents[2]
    for folder, length, version, seed in EDITIONS:
        path = root / "fwupdate" / folder / "firmware.hex"
        path.write_bytes(image_text(length, version, seed).encode("ascii"))
        print(f"{path}: {length} characters")


if __name__ == "__main__":
    main()
