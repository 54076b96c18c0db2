#!/bin/sh
# Checks the lane kernels' object files: no fused multiply-add anywhere, and every symbol that
# other files can bind to (global or weak) holds base-instruction-set code only, so that the
# linker can never hand a wide-instruction copy to code that runs on any processor.
status=0
for obj in "$@"; do
    if objdump -d --no-show-raw-insn "$obj" | grep -Eq '[[:space:]]vfn?m(add|sub)'; then
        echo "$obj: fused multiply-add"
        status=1
    fi
    for sym in $(nm --defined-only "$obj" | awk '$2 ~ /^[TWVu]$/ { print $3 }'); do
        if objdump -d --no-show-raw-insn --disassemble="$sym" "$obj" |
            grep -Eq '^[[:space:]]+[0-9a-f]+:[[:space:]]+v[a-z]'; then
            echo "$obj: $sym, which other files can bind to, holds wide instructions"
            status=1
        fi
    done
done
exit $status
