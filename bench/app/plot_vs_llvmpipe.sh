#!/usr/bin/env bash
# Draws the table that the llvmpipe comparison prints (one line per size, thread count and mode:
# size thr mode program-fps llvmpipe-fps ratio) as a PNG bar chart: frames per second of each
# mode, ours beside llvmpipe's, one group per size and thread count.
#
#   plot_vs_llvmpipe.sh TABLE.txt OUT.png
#
# Needs gnuplot (Debian's gnuplot-nox), which it installs when missing.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 TABLE.txt OUT.png" >&2
  exit 2
fi
table=$1
out=$2
if ! command -v gnuplot >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
fi
data=$(mktemp)
trap 'rm -f "$data"' EXIT
# Rows of the table only: "WxH thr mode ours theirs ratio".
awk '$1 ~ /^[0-9]+x[0-9]+$/ && NF == 6 { printf "\"%s %st m%s\" %s %s %s\n", $1, $2, $3, $4, $5, $6 }' "$table" > "$data"
if [ ! -s "$data" ]; then
  echo "$0: no table rows in $table" >&2
  exit 1
fi
gnuplot <<GNUPLOT
set terminal pngcairo size 1400,560 font "sans,10"
set output "$out"
set title "Frames per second, the demo's frame: our software device beside Mesa's llvmpipe (same run)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set ylabel "frames per second"
set xtics rotate by -35 left
set grid ytics
set yrange [0:*]
set termoption noenhanced
set key top right
plot "$data" using 2:xtic(1) title "d3d_tessaloon", "" using 3 title "llvmpipe"
GNUPLOT
echo "wrote $out"
