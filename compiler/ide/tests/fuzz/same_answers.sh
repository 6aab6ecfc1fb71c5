#!/bin/sh
# Runs one repeatable campaign twice, through the gpasm server and with a
# gpasm started for each output, and fails unless both answer alike: the same
# counts, the same classes found as often: each copy the server makes must
# answer as a fresh gpasm would. The two runs go side by side (the test asks
# for two processors).
# usage: same_answers.sh <zekw_fuzz> <findings folder> <campaign options...>
fuzz=$1
out=$2
shift 2
strip() { sed -E 's/ in [0-9]+ s \([0-9]+\/s\)//; s/ \([0-9.]+ s\)//' | grep -v '^smallest\|^zekw_fuzz:'; }
mkdir -p "$out"
"$fuzz" "$@" -o "$out/server" > "$out/server.txt" &
server_run=$!
"$fuzz" --no-gpasm-server "$@" -o "$out/alone" > "$out/alone.txt"
wait "$server_run"
server=$(strip < "$out/server.txt")
alone=$(strip < "$out/alone.txt")
echo "$server"
if [ "$server" != "$alone" ]; then
    echo "the gpasm server answers differently from a gpasm started for each output:"
    echo "$alone"
    exit 1
fi
echo "same answers"
