"""The child processes of the benchmarks (bench/compare-peers.py, bench/compare-threads.py): each
measured run is a fresh process, waited for with wait4 for its CPU time and peak memory."""

import os
import subprocess
import tempfile
import time


class ChildResult:
    def __init__(self, wall, status, usage, stdout, stderr):
        self.wall = wall
        self.status = status
        self.usage = usage
        self.stdout = stdout
        self.stderr = stderr

    def values(self):
        """The "key value" lines of the child's output, as numbers."""
        found = {}
        for line in self.stdout.splitlines():
            parts = line.split()
            if len(parts) != 2:
                continue
            try:
                found[parts[0]] = float(parts[1])
            except ValueError:
                pass
        return found

    def reason(self):
        lines = [line.strip() for line in self.stderr.splitlines() if line.strip()]
        return lines[-1] if lines else f"exit status {self.status}"


def run_child(command, env=None, keep_output=True):
    """Runs `command` with its output in files (a full pipe cannot stall it), or its standard
    output sent to /dev/null as a user's redirected run would have it, and waits for it with
    wait4. The peak it reports is the child's, but at least what this process held when it
    started the child (Linux keeps that across exec): this process stays small."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        try:
            child = subprocess.Popen(command, stdout=out if keep_output else subprocess.DEVNULL,
                                     stderr=err, env=env, stdin=subprocess.DEVNULL)
        except OSError as error:
            return ChildResult(0.0, -1, None, "", f"cannot run {command[0]}: {error}")
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return ChildResult(wall, child.returncode, usage,
                           out.read().decode(errors="replace"),
                           err.read().decode(errors="replace"))


def environment(**extra):
    env = dict(os.environ)
    # The demonstration is single-threaded; so are the peers, where they could be otherwise.
    env["OMP_NUM_THREADS"] = "1"
    env.update(extra)
    return env
