#!/usr/bin/env bash
# captures.sh -- the file of typical captures that the batch benchmarks read.
#
# COUNT 22-byte frames as `framecodec e` sends them (the bits and the repeated
# last character), each behind 0 to 40 pseudo-random lead-in bits, one per
# line. The frames from their length byte on are the length byte 0x0b and 11
# payload bytes from a fixed linear congruential sequence, so every run makes
# the same file.
#
# Usage: bench/captures.sh COUNT RADIOFRAME OUT   (RADIOFRAME: the built program)
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: bench/captures.sh COUNT RADIOFRAME OUT" >&2; exit 2; }
count=$1 radioframe=$2 out=$3

awk -v n="$count" 'BEGIN {
    x = 7
    for (i = 0; i < n; i++) {
        printf "0b"
        for (k = 0; k < 11; k++) {
            x = (x * 1103515245 + 12345) % 2147483648
            printf "%02x", int(x / 65536) % 256
        }
        printf "\n"
    }
}' | "$radioframe" build - | awk 'BEGIN { x = 11 }
{
    x = (x * 1103515245 + 12345) % 2147483648
    lead = int(x / 65536) % 41
    for (k = 0; k < lead; k++) {
        x = (x * 1103515245 + 12345) % 2147483648
        printf "%d", int(x / 65536) % 2
    }
    print
}' >"$out"
