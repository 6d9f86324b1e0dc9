# The pictures of docs/performance.md, from the curves lua_bench.lua writes
# under each host; scripts/bench.sh runs it as
#   gnuplot -e "data='DIR'; machine='CPU, COMPILER'; lua51='NAME'; luajit='NAME';
#     sum_svg='FILE'; cipher_svg='FILE'" bench/plot.gnuplot
# DIR holds lua5.1.sum, lua5.1.cipher, luajit.sum and luajit.cipher.
set terminal svg size 900,520 dynamic font "sans,13" background "#ffffff"
set encoding utf8
set datafile separator "\t"
set logscale x 2
set logscale y 10
set grid xtics ytics lc rgb "#d8d8d8"
set key bottom right reverse Left box opaque
set xlabel "message size"
set ylabel "MB/s (logarithmic)"
set format y "%.0f"
set xtics ("16 B" 16, "64 B" 64, "256 B" 256, "1 KiB" 1024, "4 KiB" 4096, "16 KiB" 16384, \
  "64 KiB" 65536, "256 KiB" 262144, "1 MiB" 1048576)
set ytics (10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000)
set mytics 1
set style line 1 lc rgb "#1f5fbf" lw 2.5 pt 7 ps 0.8
set style line 2 lc rgb "#d04010" lw 2.5 pt 5 ps 0.8
set style line 3 lc rgb "#2a9a3a" lw 2.5 pt 9 ps 0.9
set style line 4 lc rgb "#8a3ab0" lw 2.5 pt 13 ps 0.9

set output sum_svg
set title sprintf("md5.sum and OpenSSL's MD5 (through luaossl), one call a message\n%s", machine)
plot data."/lua5.1.sum" using 1:2 with linespoints ls 1 title "md5.sum, ".lua51, \
  data."/lua5.1.sum" using 1:4 with linespoints ls 2 title "OpenSSL MD5, ".lua51, \
  data."/luajit.sum" using 1:2 with linespoints ls 1 dt 2 title "md5.sum, ".luajit, \
  data."/luajit.sum" using 1:4 with linespoints ls 2 dt 2 title "OpenSSL MD5, ".luajit
unset output

set output cipher_svg
set terminal svg size 1100,520 dynamic font "sans,13" background "#ffffff"
set key top left reverse Left box opaque
# One scale for both hosts, to compare the panels.
set yrange [50:50000]
set multiplot layout 1,2 title sprintf("The cipher beside making a new string of the message's size, each result new\n%s", machine)
set xtics ("64 B" 64, "1 KiB" 1024, "16 KiB" 16384, "256 KiB" 262144, "1 MiB" 1048576)
do for [host in "lua5.1 luajit"] {
  set title (host eq "lua5.1" ? lua51 : luajit)
  file = data."/".host.".cipher"
  plot file using 1:2 with linespoints ls 4 title "a new string", \
    file using 1:4 with linespoints ls 3 title "md5.exor", \
    file using 1:6 with linespoints ls 1 title "md5.decrypt", \
    file using 1:8 with linespoints ls 2 title "md5.crypt"
}
unset multiplot
unset output
