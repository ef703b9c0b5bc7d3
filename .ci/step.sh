# Sourced by .ci/run and the checks: a named step and its time.
step() {
  step_name=$1
  step_start=$SECONDS
  echo "==== $step_name"
}
step_done() { echo "==== $step_name: $((SECONDS - step_start)) s"; }

