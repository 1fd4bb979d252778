#!/usr/bin/python3
"""Makes the game's sounds with sox (synthesis, mixing) and lame (MP3, mono).

  sound/button.mp3     a short soft pop for every button press
  sound/bonus.mp3      a sparkle of coins for a collected gift
  sound/win_online.mp3 a short cheerful fanfare for a solved puzzle
  sound/fun-time.mp3   the background music: 16 bars at 120 bpm (32 s) built from one
                       repeated four-bar phrase, looped by the game

Every note is rendered to exactly its length in samples with a few milliseconds of fade
in and out, and notes are laid end to end per voice, so the music's last sample leads
into its first just as any bar leads into the next: nothing is faded at the loop seam,
and check_seam() verifies that after decoding.

Run: /usr/bin/python3 tools/art/make_sounds.py
"""

import array
import os
import shutil
import subprocess
import sys
import tempfile
import wave

from artkit import RES

RATE = 44100
BPM = 120
BEAT = RATE * 60 // BPM          # samples per beat (22050)
EIGHTH = BEAT // 2
BAR = BEAT * 4
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def freq(name):
    """Frequency of a note such as "C5", "F#4" or "Bb3"."""
    pitch = NOTE_NAMES[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        pitch, rest = pitch + 1, rest[1:]
    elif rest.startswith("b"):
        pitch, rest = pitch - 1, rest[1:]
    midi = 12 * (int(rest) + 1) + pitch
    return 440.0 * 2 ** ((midi - 69) / 12.0)


class Renderer:
    def __init__(self, tmp):
        self.tmp = tmp
        self.cache = {}
        self.count = 0

    def sox(self, *args):
        # -R: repeatable noise, so the same sources give the same files
        subprocess.run(["sox", "-R"] + [str(a) for a in args], check=True)

    def out(self, tag):
        self.count += 1
        return os.path.join(self.tmp, "%s_%05d.wav" % (tag, self.count))

    def note(self, voice, name, length):
        """One note of a voice, exactly `length` samples long, self-contained."""
        key = (voice, name, length)
        if key in self.cache:
            return self.cache[key]
        path = self.out(voice)
        n = "%ds" % length
        head = ["-r", RATE, "-c", "1", "-n", "-b", "16", path]
        if name is None:
            self.sox(*head, "trim", "0", n)
        elif voice == "bass":
            f = freq(name)
            self.sox("-r", RATE, "-c", "2", "-n", "-b", "16", path, "synth", n, "triangle", f,
                     "sine", f * 2, "remix", "1v0.8,2v0.25", "lowpass", 900,
                     "fade", "t", "0.006", n, "0.06", "gain", "-n", "-9")
        elif voice == "keys":
            fs = [freq(x) for x in name.split("+")]
            args = []
            for f in fs:
                args += ["pluck", f]
            self.sox("-r", RATE, "-c", len(fs), "-n", "-b", "16", path, "synth", n, *args,
                     "remix", "-", "lowpass", 2500, "fade", "h", "0.004", n, "0.08",
                     "gain", "-n", "-15")
        elif voice == "lead":
            f = freq(name)
            self.sox("-r", RATE, "-c", "3", "-n", "-b", "16", path, "synth", n, "sine", f,
                     "triangle", f * 2, "sine", f * 3,
                     "remix", "1v0.8,2v0.18,3v0.1", "tremolo", 6, 12,
                     "fade", "q", "0.008", n, "%ds" % min(length - 400, int(RATE * 0.16)),
                     "gain", "-n", "-8")
        elif voice == "kick":
            self.sox(*head, "synth", n, "sine", "140:40", "fade", "q", "0.002", n, "%ds" % int(length * 0.9),
                     "gain", "-n", "-5")
        elif voice == "hat":
            self.sox(*head, "synth", n, "whitenoise", "gain", "-8", "highpass", 7000, "fade", "q", "0.001", n,
                     "%ds" % int(length * 0.9), "gain", "-n", "-24")
        elif voice == "clap":
            self.sox(*head, "synth", n, "pinknoise", "bandpass", 1600, 900, "fade", "q", "0.002", n,
                     "%ds" % int(length * 0.9), "gain", "-n", "-16")
        else:
            raise ValueError(voice)
        self.cache[key] = path
        return path

    def track(self, voice, events, total):
        """Lays (start, length, note) events end to end, rests filling the gaps."""
        parts, t = [], 0
        for start, length, name in sorted(events, key=lambda e: e[0]):
            if start > t:
                parts.append(self.note(voice, None, start - t))
            parts.append(self.note(voice, name, length))
            t = start + length
        if t < total:
            parts.append(self.note(voice, None, total - t))
        path = self.out("track_" + voice)
        # sox concatenates its inputs; long lists go through in chunks
        chunk = []
        acc = None
        for p in parts:
            chunk.append(p)
            if len(chunk) == 200:
                acc = self._concat(acc, chunk)
                chunk = []
        if chunk:
            acc = self._concat(acc, chunk)
        shutil.copy(acc, path)
        return path

    def _concat(self, acc, chunk):
        out = self.out("cat")
        self.sox(*(([acc] if acc else []) + chunk), out)
        return out


# ---------------------------------------------------------------- the music

CHORDS = {  # root for the bass, three notes for the keys
    "C": ("C3", "C4+E4+G4"), "G": ("G2", "B3+D4+G4"), "Am": ("A2", "C4+E4+A4"),
    "F": ("F2", "C4+F4+A4"), "Dm": ("D3", "D4+F4+A4"), "Em": ("E3", "B3+E4+G4"),
}
PHRASE_A = ["C", "G", "Am", "F"]
PHRASE_B = ["F", "G", "Em", "Am", ]
# Melodies in eighths per bar: note name or None (rest); "-" holds the previous note.
MEL_A = [
    ["E5", "-", "G5", "-", "E5", "D5", "C5", "-"],
    ["D5", "-", "B4", "-", "G4", "-", "D5", "-"],
    ["C5", "-", "E5", "-", "A5", "G5", "E5", "-"],
    ["F5", "E5", "D5", "C5", "A4", "-", "C5", "-"],
]
MEL_A2 = MEL_A[:3] + [["F5", "E5", "D5", "E5", "C5", "-", None, None]]
MEL_B = [
    ["A4", "-", "C5", "-", "F5", "-", "E5", "D5"],
    ["D5", "-", "B4", "-", "D5", "-", "G5", "-"],
    ["G5", "-", "E5", "-", "B4", "-", "E5", "-"],
    ["E5", "D5", "C5", "-", "A4", "-", "B4", "-"],
]
SONG = [(PHRASE_A, MEL_A), (PHRASE_A, MEL_A2), (PHRASE_B, MEL_B), (PHRASE_A, MEL_A2)]


def compose():
    ev = {v: [] for v in ("bass", "keys", "lead", "kick", "hat", "clap")}
    bar_no = 0
    for chords, melody in SONG:
        for chord, mel in zip(chords, melody):
            t0 = bar_no * BAR
            root, triad = CHORDS[chord]
            fifth = {"C3": "G3", "G2": "D3", "A2": "E3", "F2": "C3", "D3": "A3", "E3": "B3"}[root]
            for i, n in enumerate((root, root, fifth, root)):
                ev["bass"].append((t0 + i * BEAT, BEAT - EIGHTH // 4, n if i != 2 else fifth))
            for i in range(4):          # off-beat chord stabs
                ev["keys"].append((t0 + i * BEAT + EIGHTH, EIGHTH, triad))
            for i in (0, 2):
                ev["kick"].append((t0 + i * BEAT, EIGHTH, "k"))
            for i in (1, 3):
                ev["clap"].append((t0 + i * BEAT, EIGHTH, "c"))
            for i in range(8):
                ev["hat"].append((t0 + i * EIGHTH + EIGHTH // 2 * 0, EIGHTH // 3, "h"))
            i = 0
            while i < 8:
                n = mel[i]
                if n in (None, "-"):
                    i += 1
                    continue
                j = i + 1
                while j < 8 and mel[j] == "-":
                    j += 1
                ev["lead"].append((t0 + i * EIGHTH, (j - i) * EIGHTH, n))
                i = j
            bar_no += 1
    return ev, bar_no * BAR


def music(r, out_wav):
    ev, total = compose()
    tracks = [r.track(v, e, total) for v, e in ev.items()]
    vols = {"bass": 0.5, "keys": 0.3, "lead": 0.42, "kick": 0.45, "hat": 0.28, "clap": 0.25}
    args = ["-m"]
    for v, t in zip(ev.keys(), tracks):
        args += ["-v", vols[v], t]
    mixed = r.out("mix")
    r.sox(*args, mixed)
    # Normalise to a comfortable level; no fades, the file is a loop.
    r.sox(mixed, out_wav, "gain", "-n", "-3")
    return total


def fx_button(r, out):
    r.sox("-r", RATE, "-c", "2", "-n", "-b", "16", out, "synth", "0.09", "sine", "900:380",
          "sine", "1800:760", "remix", "1v0.8,2v0.15", "fade", "q", "0.002", "0.09", "0.08",
          "gain", "-n", "-4")


def fx_bonus(r, out):
    notes = [("B5", 0.0), ("E6", 0.07), ("G#6", 0.14), ("B6", 0.21), ("E7", 0.30)]
    parts = []
    for name, at in notes:
        p = r.out("coin")
        f = freq(name)
        r.sox("-r", RATE, "-c", "2", "-n", "-b", "16", p, "synth", "0.35", "sine", f, "square", f * 2,
              "remix", "1v0.8,2v0.06", "fade", "q", "0.002", "0.35", "0.32", "pad", at, "0")
        parts += ["-v", "0.3", p]
    r.sox("-m", *parts, out, "gain", "-n", "-3")


def fx_win(r, out):
    # A rising arpeggio and a held bright chord, with a little drum roll under it.
    seq = [("C5", 0.00, 0.14), ("E5", 0.12, 0.14), ("G5", 0.24, 0.14), ("C6", 0.36, 0.9),
           ("E5", 0.36, 0.9), ("G5", 0.36, 0.9), ("C4", 0.36, 0.9)]
    parts = []
    for name, at, ln in seq:
        p = r.out("win")
        f = freq(name)
        r.sox("-r", RATE, "-c", "3", "-n", "-b", "16", p, "synth", ln, "square", f, "sine", f,
              "sine", f * 2, "remix", "1v0.12,2v0.7,3v0.2", "lowpass", 4000,
              "fade", "q", "0.005", ln, ln * 0.6, "pad", at, "0")
        parts += ["-v", "0.2", p]
    roll = r.out("roll")
    r.sox("-r", RATE, "-c", "1", "-n", "-b", "16", roll, "synth", "0.36", "pinknoise",
          "bandpass", 2000, 1200, "tremolo", 24, 90, "fade", "q", "0.02", "0.36", "0.05", "gain", "-12")
    parts += ["-v", "0.4", roll]
    r.sox("-m", *parts, out, "reverb", "25", "50", "40", "gain", "-n", "-3")


def encode(wav, rel, bitrate):
    path = os.path.join(RES, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["lame", "--quiet", "-m", "m", "--cbr", "-b", str(bitrate), "--resample", "44.1",
                    wav, path], check=True)
    return path


def read_wav(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2
        data = array.array("h", w.readframes(w.getnframes()))
        ch = w.getnchannels()
    return data[::ch] if ch > 1 else data


def check_seam(source_wav, mp3, total):
    """Checks that the loop closes without a click: in the rendered music the step from the
    last sample to the first is no larger than the ordinary steps around it, and the
    decoded MP3 keeps the length (within the coder's padding) and stays quiet right at the
    ends, so the coder's few milliseconds of padding cannot produce a jump either."""
    src = read_wav(source_wav)
    assert len(src) == total, (len(src), total)
    seam_step = abs(src[0] - src[-1])
    window = [abs(src[i + 1] - src[i]) for i in range(len(src) - 200, len(src) - 1)]
    window += [abs(src[i + 1] - src[i]) for i in range(0, 200)]
    typical = max(window) if window else 0
    tmp = source_wav + ".dec.wav"
    subprocess.run(["lame", "--quiet", "--decode", mp3, tmp], check=True)
    dec = read_wav(tmp)
    dec_step = abs(dec[0] - dec[-1])
    dec_typical = max(abs(dec[i + 1] - dec[i]) for i in list(range(0, 200)) +
                      list(range(len(dec) - 200, len(dec) - 1)))
    edge = max(max(abs(v) for v in dec[:8]), max(abs(v) for v in dec[-8:]))
    peak = max(abs(v) for v in dec)
    print("fun-time seam: source step %d (neighbour steps up to %d); decoded step %d (up to %d),"
          " length %d of %d samples, edges %d of peak %d"
          % (seam_step, typical, dec_step, dec_typical, len(dec), total, edge, peak))
    ok = (seam_step <= max(typical, 200) and dec_step <= max(dec_typical, 400)
          and abs(len(dec) - total) < 3000 and edge < peak * 0.05)
    if not ok:
        sys.exit("fun-time.mp3: the loop seam is not clean")


def main():
    tmp = tempfile.mkdtemp(prefix="glimzo_sound_")
    try:
        r = Renderer(tmp)
        w = os.path.join(tmp, "button.wav")
        fx_button(r, w)
        encode(w, "sound/button.mp3", 64)
        w = os.path.join(tmp, "bonus.wav")
        fx_bonus(r, w)
        encode(w, "sound/bonus.mp3", 64)
        w = os.path.join(tmp, "win.wav")
        fx_win(r, w)
        encode(w, "sound/win_online.mp3", 64)
        w = os.path.join(tmp, "music.wav")
        total = music(r, w)
        mp3 = encode(w, "sound/fun-time.mp3", 64)
        check_seam(w, mp3, total)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
