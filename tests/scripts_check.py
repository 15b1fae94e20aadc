#!/usr/bin/env python3
"""The test and run scripts, run on a copy of themselves in a tree of the check's own, with
stand-ins for cmake, ctest and nproc on PATH that write down how they were called (the real
builds take far too long for a check):

- each build's tests run with `ctest -j N`, N the processor count;
- a release half whose tests fail does not stop the sanitizer half, and the script then fails at
  the end, naming what failed in each half after both have run; a half that does not build is
  reported too; with both green the script passes;
- run.sh configures and builds a folder of its own, neither of the test script's two.

Every wait is bounded.

Usage: scripts_check.py <source folder>
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from pellow_session import Checks  # noqa: E402

check = Checks()
PROCESSORS = "7"
END_MARK = "-- the stand-in ctest ends --"

# The stand-ins. Each appends its arguments, one call a line, to $CALLS. `ctest` fails for the
# folders named in $FAIL_TESTS (listing a failed test as ctest does), writes its output log and
# ends its own output with a mark, after which only the script speaks;
# `cmake --build` fails for those in $FAIL_BUILD and otherwise leaves a program in bin/.
CMAKE = r"""#!/bin/sh
echo "cmake $*" >> "$CALLS"
if [ "$1" = "--build" ]; then
  case " $FAIL_BUILD " in *" $2 "*) echo "ninja: build stopped" >&2; exit 1;; esac
  mkdir -p "$2/bin"
  printf '#!/bin/sh\necho "started $0"\n' > "$2/bin/pellow"
  chmod +x "$2/bin/pellow"
fi
exit 0
"""
CTEST = r"""#!/bin/sh
echo "ctest $*" >> "$CALLS"
folder="" log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --test-dir) folder=$2; shift;;
    --output-log|-O) log=$2; shift;;
  esac
  shift
done
case " $FAIL_TESTS " in
  *" $folder "*)
    out="50% tests passed, 1 tests failed out of 2
The following tests FAILED:
	  7 - broken_in_$folder (Failed)
Errors while running CTest"
    status=8;;
  *) out="100% tests passed, 0 tests failed out of 2"; status=0;;
esac
echo "$out"
[ -n "$log" ] && echo "$out" > "$log"
echo "$END_MARK"
exit $status
"""
NPROC = f"#!/bin/sh\necho {PROCESSORS}\n"
HELPER = "#!/bin/sh\nexit 0\n"


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def tree(source, work):
    """A tree with the two scripts under test and stand-in helpers beside them."""
    root = os.path.join(work, "tree")
    os.makedirs(os.path.join(root, "scripts"))
    for name in ("test.sh", "run.sh"):
        shutil.copy2(os.path.join(source, "scripts", name), os.path.join(root, "scripts", name))
    for name in ("install-deps.sh", "format.sh"):
        executable(os.path.join(root, "scripts", name), HELPER)
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    for name, text in (("cmake", CMAKE), ("ctest", CTEST), ("nproc", NPROC)):
        executable(os.path.join(tools, name), text)
    return root, tools


def run(root, tools, script, fail_tests="", fail_build=""):
    calls = os.path.join(root, "calls.txt")
    if os.path.exists(calls):
        os.remove(calls)
    for folder in ("build", "build-asan", "build-run"):
        shutil.rmtree(os.path.join(root, folder), ignore_errors=True)
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], CALLS=calls,
               FAIL_TESTS=fail_tests, FAIL_BUILD=fail_build, END_MARK=END_MARK)
    result = subprocess.run(["sh", os.path.join("scripts", script)], cwd=root, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=60)
    lines = []
    if os.path.exists(calls):
        with open(calls) as f:
            lines = f.read().splitlines()
    return result, lines


def closing(result):
    """What the script printed after the last of its tests had run."""
    return result.stdout[result.stdout.rfind(END_MARK) + len(END_MARK):]


def folder_of(call, option):
    words = call.split()
    return words[words.index(option) + 1] if option in words else None


def check_test_script(root, tools):
    result, calls = run(root, tools, "test.sh")
    check(result.returncode == 0, f"both halves green: the script passes ({result.stdout[-300:]})")
    ctests = [c for c in calls if c.startswith("ctest ")]
    check([folder_of(c, "--test-dir") for c in ctests] == ["build", "build-asan"],
          f"the release and then the sanitizer tests run: {ctests}")
    for call in ctests:
        words = call.split()
        check("-j" in words and folder_of(call, "-j") == PROCESSORS,
              f"{folder_of(call, '--test-dir')}: the tests run {PROCESSORS} at once ({call})")

    result, calls = run(root, tools, "test.sh", fail_tests="build")
    ctests = [folder_of(c, "--test-dir") for c in calls if c.startswith("ctest ")]
    check(result.returncode != 0, "release tests failing: the script fails")
    check(ctests == ["build", "build-asan"],
          f"release tests failing: the sanitizer half still builds and runs its tests {ctests}")
    tail = closing(result)
    check("broken_in_build " in tail and "broken_in_build-asan" not in tail,
          f"release tests failing: the release failure is reported again at the end ({tail!r})")

    result, calls = run(root, tools, "test.sh", fail_tests="build build-asan")
    tail = closing(result)
    check(result.returncode != 0 and "broken_in_build " in tail and "broken_in_build-asan" in tail,
          f"both halves failing: both reports close the output ({tail!r})")

    result, calls = run(root, tools, "test.sh", fail_build="build")
    ctests = [folder_of(c, "--test-dir") for c in calls if c.startswith("ctest ")]
    tail = closing(result)
    check(result.returncode != 0 and ctests == ["build-asan"],
          f"release build failing: the sanitizer tests still run {ctests}, the script fails")
    check("Release build: FAILED" in tail, f"release build failing: said at the end ({tail!r})")
    return calls


def check_run_script(root, tools):
    _, test_calls = run(root, tools, "test.sh")
    test_folders = {folder_of(c, "-B") for c in test_calls if "-B" in c.split()}
    result, calls = run(root, tools, "run.sh")
    configured = [folder_of(c, "-B") for c in calls if "-B" in c.split()]
    built = [folder_of(c, "--build") for c in calls if "--build" in c.split()]
    check(result.returncode == 0 and "started" in result.stdout,
          f"run.sh builds and starts the program ({result.stdout[-300:]})")
    check(len(configured) == 1 and configured == built and configured[0] not in test_folders,
          f"run.sh configures and builds {configured}/{built}, none of test.sh's {test_folders}")


def main():
    source = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="pellow-scripts-")
    try:
        root, tools = tree(source, work)
        check_test_script(root, tools)
        check_run_script(root, tools)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
