#!/usr/bin/env bash
# limit_seeds.sh <property> <corpus directory> -- writes seeds at each input
# limit of fuzz_<property> and one past it into the directory, too large to
# keep in the committed corpus: captures of 65536 and 65537 characters (and
# 2048 and 2049 for scrambling), frames of 8192 bytes, radioframe inputs
# that cross its 256 KiB chunks, with a line longer than a chunk, and lines of
# many rows whose cost must stay in proportion to their length. A property
# without limits gets none.
set -euo pipefail
property=$1
dir=$2

preamble=10101010101010101010101010101010
sync=11101001110010101110100111001010

# `count` characters of fixed pseudo-random bit text, or of hex with "hex".
bits() {
    awk -v n="$1" -v digits="${2:-01}" 'BEGIN {
        x = 12345; k = length(digits)
        for (i = 0; i < n; i++) {
            x = (x * 1103515245 + 12345) % 2147483648
            printf "%s", substr(digits, int(x / 65536) % k + 1, 1)
        }
    }'
}
# A capture of `count` characters: preamble, sync pattern, then bits.
capture() { printf '%s%s' "$preamble" "$sync"; bits $(("$1" - 64)); }
# `count` lines, each the same capture of `width` characters, ending in
# `end` (a newline unless given).
lines() {
    local line
    line="$(capture "$2")"
    for ((i = 0; i < $1; i++)); do printf '%s%s' "$line" "${3:-$'\n'}"; done
}
# One line of `size` characters, `piece` repeated.
repeated() {
    awk -v n="$1" -v piece="$2" 'BEGIN {
        line = piece
        while (length(line) < n) line = line line
        printf "%s\n", substr(line, 1, n)
    }'
}
# `count` lines of a capture as `width` hex digits.
hex_lines() {
    local line
    line="aaaaaaaae9cae9ca$(bits $(("$2" - 16)) 0123456789abcdef)"
    for ((i = 0; i < $1; i++)); do printf '%s\n' "$line"; done
}

case "$property" in
frame_pipeline | framecodec_output)
    for mode in d e; do
        { printf '%s\0' "$mode"; capture 65536; } >"$dir/limit_${mode}_65536"
        { printf '%s\0' "$mode"; capture 65537; } >"$dir/limit_${mode}_65537"
    done
    ;;
scramblecodec_output)
    for mode in d e; do
        { printf '%s\0' "$mode"; capture 2048; } >"$dir/limit_${mode}_2048"
        { printf '%s\0' "$mode"; capture 2049; } >"$dir/limit_${mode}_2049"
    done
    ;;
scramble_round_trip)
    bits 2048 | tr 01 '\125\252' | head -c 256 >"$dir/limit_256_bytes"
    bits 2056 | tr 01 '\125\252' | head -c 257 >"$dir/limit_257_bytes"
    ;;
frame_round_trip)
    # Byte 0: no zeros in front and no ones behind, or one '1' behind.
    { printf '\000'; bits 8184 01 | tr 01 '\017\360'; } >"$dir/limit_65536_characters"
    { printf '\010'; bits 8184 01 | tr 01 '\017\360'; } >"$dir/limit_65537_characters"
    ;;
radioframe_records)
    # Byte 0 the command (0 decode, 8 inspect), byte 1 the notation and flags.
    { printf '\000\000'; lines 1600 180; } >"$dir/limit_decode_across_chunks"
    { printf '\010\000'; lines 1600 180 $'\r\n'; } >"$dir/limit_inspect_crlf_across_chunks"
    { printf '\010\011'; hex_lines 1200 224; } >"$dir/limit_inspect_json_hex_across_chunks"
    # The whole input 256 KiB in lines of 256 bytes, and one byte more.
    { printf '\006\000'; lines 1024 255; } >"$dir/limit_expand_262144"
    { printf '\006\000'; lines 1024 255; printf 1; } >"$dir/limit_expand_262145"
    # One line longer than a chunk, between two short ones, the last without a line end.
    { printf '\000\000'; printf '0110\n'; capture 290000; printf '\n1001'; } \
        >"$dir/limit_decode_long_line"
    # Lines whose rows each cost a search of the rest of the line when that
    # is read again per row: inspect and scan, bits and rows (byte 1: 2).
    { printf '\010\002'; repeated 300000 '{'; } >"$dir/limit_inspect_rows_braces"
    { printf '\010\002'; repeated 300000 '{8}ff'; } >"$dir/limit_inspect_rows_back_to_back"
    { printf '\012\002'; repeated 300000 '{/'; } >"$dir/limit_scan_rows_apart"
    { printf '\012\002'; repeated 300000 '{8}ff'; } >"$dir/limit_scan_rows_back_to_back"
    { printf '\012\000'; repeated 300000 '{'; } >"$dir/limit_scan_bits_braces"
    ;;
scan_agrees)
    # Records of rows and a stream of bit text longer than a chunk.
    { printf '\001\010'; repeated 300000 '{8}ff'; } >"$dir/limit_rows_back_to_back"
    { printf '\001\010'; repeated 300000 '{'; } >"$dir/limit_rows_braces"
    { printf '\002\010'; lines 1600 180; } >"$dir/limit_stream_across_chunks"
    ;;
run_inputs)
    # Files of several ranges, which helper threads share out: decode with the
    # file named twice, scan (read in order) alone; each with a stop.
    { printf '\000\100\012'; lines 5000 180; } >"$dir/limit_decode_ranges_twice"
    { printf '\003\000\006'; lines 3000 180; } >"$dir/limit_scan_ranges"
    ;;
cut_short)
    # Byte 0 the command (1 expand), byte 1 the ranges with 3 or 1 helpers
    # (10, 2), byte 2 the room in 512 KiB, byte 3 no repeats: a line of
    # 512 KiB behind 100 records, in room that runs short for its range and
    # its record with three helpers, or for the record alone with one.
    { printf '\001\012\023\000'; lines 100 180; repeated 524288 1; } \
        >"$dir/limit_ranges_range_short_of_memory"
    { printf '\001\002\030\000'; lines 100 180; repeated 524288 1; } \
        >"$dir/limit_ranges_record_short_of_memory"
    ;;
esac
