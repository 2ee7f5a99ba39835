#!/bin/bash
# bench/guess.sh -- radioframe guess on 12 captures of a random format, for
# each check width, beside reveng's search for the CRC alone of the same
# frames (cut out and de-whitened, which guess has to find for itself).
#
#   bench/guess.sh [RADIOFRAME] [REVENG]
#
# RADIOFRAME defaults to build/default/bin/radioframe; REVENG to reveng on
# PATH, and without one only guess's times are given. Each time is the best
# of five runs, but reveng's 32-bit search: one run, cut off after 60 s.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
radioframe=${1:-$here/build/default/bin/radioframe}
reveng=${2:-$(command -v reveng || true)}
work=$(mktemp -d)
trap "rm -rf $work" EXIT

# Captures of a random format: junk, preamble, a 32-bit sync word, a length
# byte, the payload and a CRC of WIDTH bits (random polynomial, init and
# final XOR, high byte first), PN9-whitened, a few bits behind. Writes the
# captures to captures.W and the frames as reveng takes them to frames.W.
/usr/bin/python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(25)
def pn9():
    s = 0x1FF
    while True:
        m = 0
        for j in range(8):
            m |= ((s >> (j + 1)) & 1) << (7 - j)
        yield m
        for _ in range(8):
            s = ((s << 1) | (((s >> 3) ^ (s >> 8)) & 1)) & 0x1FF
def crc(data, w, poly, init, xorout):
    reg, top, mask = init, 1 << (w - 1), (1 << w) - 1
    for b in data:
        for i in range(7, -1, -1):
            fb = bool(reg & top) != bool((b >> i) & 1)
            reg = (reg << 1) & mask
            if fb:
                reg ^= poly
    return reg ^ xorout
bits = lambda data: ''.join(format(b, '08b') for b in data)
for w in (16, 24, 32):
    poly = rng.getrandbits(w) | 1
    init, xorout = rng.getrandbits(w), rng.getrandbits(w)
    sync = 'd391d391'
    caps, frames = [], []
    for i in range(12):
        payload = [rng.getrandbits(8) for _ in range((6, 10, 14)[i % 3])]
        body = [len(payload)] + payload
        c = crc(body, w, poly, init, xorout)
        body += [(c >> (8 * k)) & 0xFF for k in range(w // 8 - 1, -1, -1)]
        frames.append(''.join('%02x' % b for b in body))
        masks = pn9()
        aired = [b ^ next(masks) for b in body]
        junk = ''.join(rng.choice('01') for _ in range(rng.randrange(20)))
        tail = ''.join(rng.choice('01') for _ in range(rng.randrange(12)))
        caps.append(junk + '10' * 16 + bits(bytes.fromhex(sync)) + bits(aired) + tail)
    open('%s/captures.%d' % (work, w), 'w').write('\n'.join(caps) + '\n')
    open('%s/frames.%d' % (work, w), 'w').write(' '.join(frames) + '\n')
    open('%s/model.%d' % (work, w), 'w').write('%d:%0*x:%0*x:%0*x\n' % (w, w // 4, poly, w // 4, init, w // 4, xorout))
PY

best_of_five() {
    local best=999999
    for _ in 1 2 3 4 5; do
        local start end ms
        start=$(date +%s%N)
        "$@" > "$work/out" 2>&1 || true
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        (( ms < best )) && best=$ms
    done
    echo "$best"
}

printf '%-6s %-28s %10s %12s\n' width "made (poly:init:xorout)" "guess ms" "reveng ms"
for w in 16 24 32; do
    guess_ms=$(best_of_five "$radioframe" guess "$work/captures.$w")
    "$radioframe" guess "$work/captures.$w" > "$work/answer" || true
    reveng_ms=-
    if [[ -n $reveng ]]; then
        # shellcheck disable=SC2046
        if (( w < 32 )); then
            reveng_ms=$(best_of_five "$reveng" -w "$w" -s $(cat "$work/frames.$w"))
        else
            start=$(date +%s%N)
            status=0
            timeout 60 "$reveng" -w "$w" -s $(cat "$work/frames.$w") > /dev/null 2>&1 || status=$?
            reveng_ms=$(( ($(date +%s%N) - start) / 1000000 ))
            (( status == 124 )) && reveng_ms=">$reveng_ms"
        fi
    fi
    [[ -n $reveng ]] && echo "       reveng: $("$reveng" -w "$w" -s $(cat "$work/frames.$w") 2>&1 | head -1)"
    printf '%-6s %-28s %10s %12s\n' "$w" "$(cat "$work/model.$w")" "$guess_ms" "$reveng_ms"
    echo "       guess: $(head -1 "$work/answer")"
done

# The frames a 16-bit check needs: for 2 to 6 frames (the first two of one
# length, the others each of its own), 40 random formats each, how often
# guess settles the whole format (status 0) and gives the made check; then
# the same for models of the catalogue.
/usr/bin/python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(16)
def pn9():
    s = 0x1FF
    while True:
        m = 0
        for j in range(8):
            m |= ((s >> (j + 1)) & 1) << (7 - j)
        yield m
        for _ in range(8):
            s = ((s << 1) | (((s >> 3) ^ (s >> 8)) & 1)) & 0x1FF
def crc(data, w, poly, init, xorout):
    reg, top, mask = init, 1 << (w - 1), (1 << w) - 1
    for b in data:
        for i in range(7, -1, -1):
            fb = bool(reg & top) != bool((b >> i) & 1)
            reg = (reg << 1) & mask
            if fb:
                reg ^= poly
    return reg ^ xorout
bits = lambda data: ''.join(format(b, '08b') for b in data)
# Models of the catalogue, not reflected (the register above is not).
CATALOGUE = [(0x8005, 0xFFFF, 0, 'CRC-16/CMS'), (0x1021, 0, 0, 'CRC-16/XMODEM'),
             (0x1021, 0xFFFF, 0, 'CRC-16/IBM-3740'), (0x1021, 0x1D0F, 0, 'CRC-16/SPI-FUJITSU'),
             (0x3D65, 0, 0xFFFF, 'CRC-16/EN-13757'), (0x8005, 0, 0, 'CRC-16/UMTS')]
for kind in ('random', 'catalogue'):
    for frames in range(2, 7):
        for case in range(40):
            if kind == 'random':
                poly = rng.getrandbits(16) | 1
                init, xorout = rng.getrandbits(16), rng.getrandbits(16)
                made = 'check=16:%04x:' % poly
            else:
                poly, init, xorout, made = rng.choice(CATALOGUE)
                made = 'check=' + made + ','
            lengths = [8, 8] + [9 + 3 * k for k in range(frames - 2)]
            caps = []
            for n in lengths:
                body = [n] + [rng.getrandbits(8) for _ in range(n)]
                c = crc(body, 16, poly, init, xorout)
                body += [c >> 8, c & 0xFF]
                masks = pn9()
                aired = [b ^ next(masks) for b in body]
                caps.append('10' * 16 + bits(bytes.fromhex('d391d391')) + bits(aired) + '0110')
            name = '%s/%s.%d.%d' % (work, kind, frames, case)
            open(name, 'w').write('\n'.join(caps) + '\n')
            open(name + '.check', 'w').write(made)
PY
for kind in random catalogue; do
    echo
    echo "$kind models"
    echo "frames  settled (of 40)  first line with the made check  settled on another"
    for frames in 2 3 4 5 6; do
        settled=0
        right=0
        wrong=0
        for case in $(seq 0 39); do
            status=0
            sweep=$work/$kind.$frames.$case
            "$radioframe" guess "$sweep" > "$work/answer" 2>/dev/null || status=$?
            made=0
            head -1 "$work/answer" | grep -qF "$(cat "$sweep.check")" && made=1
            (( status == 0 )) && settled=$((settled + 1))
            (( made == 1 )) && right=$((right + 1))
            (( status == 0 && made == 0 )) && wrong=$((wrong + 1))
        done
        printf '%-7s %-16s %-31s %s\n' "$frames" "$settled" "$right" "$wrong"
    done
done
