# Sourced by the memcheck checks: memcheck EXPECTED PROGRAM ARGS... runs the program under
# valgrind's memcheck and fails on an error, a leak, or an exit status other than EXPECTED.
# Needs $scratch, a scratch folder, for the program's standard error.
memcheck() {
  local expected=$1 program=$2 status=0
  shift 2
  valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --quiet "$program" "$@" >/dev/null 2>"$scratch/stderr" || status=$?
  # 99 is valgrind's own: an error or a leak. The programs' own statuses are 0, 1 and 2.
  if ((status == 99)); then
    cat "$scratch/stderr"
    echo "valgrind found errors or leaks in $(basename "$program") $*"
    return 1
  fi
  if ((status != expected)); then
    echo "$(basename "$program") $* exited with $status, expected $expected"
    return 1
  fi
  echo "memcheck clean: $(basename "$program") $* (exit status $status)"
}
