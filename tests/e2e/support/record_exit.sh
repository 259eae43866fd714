#!/bin/sh
# Stands in for the program when a window test needs its exit status: runs
# $PAGORA_PROGRAM with the arguments the driver gives and writes the status
# to $PAGORA_EXIT_FILE once it ends.
"$PAGORA_PROGRAM" "$@"
echo $? > "$PAGORA_EXIT_FILE"
