#!/usr/bin/env python3
"""Follows the README's Experiments section as written.

Every indented block of the section that starts with a command (flowvantage-cli, the build's
flowvantage-cli, parallel, sh) is run with sh, in that order, in a scratch directory that holds the
repository's examples and build (so the README's relative paths hold) and an empty docs/. Each
command must succeed; each indented block of output that follows a command block (the printed
tables) must appear in what the commands of that block printed; and every picture the commands
draw into docs/ must be the repository's docs/ file of that name, byte for byte.

Usage: test_readme_experiments.py REPOSITORY BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

COMMANDS = ("build/src/cli/flowvantage-cli", "flowvantage-cli", "parallel", "sh ")


def blocks(section):
    """The indented blocks of the section, each as its lines without the indent."""
    found, current = [], []
    for line in section.splitlines():
        if line.startswith("    "):
            current.append(line[4:])
        elif current and line.strip() == "":
            current.append("")
        else:
            if current:
                found.append("\n".join(current).strip("\n"))
            current = []
    if current:
        found.append("\n".join(current).strip("\n"))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    repo, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    text = open(os.path.join(repo, "README.md"), encoding="utf-8").read()
    match = re.search(r"^## Experiments\n(.*?)^## ", text, re.S | re.M)
    if not match:
        sys.exit("README.md has no Experiments section")
    work = tempfile.mkdtemp(prefix="fv-readme-")
    failures = []
    try:
        os.symlink(os.path.join(repo, "examples"), os.path.join(work, "examples"))
        os.makedirs(os.path.join(work, "build", "src"))
        os.symlink(os.path.join(build, "src", "cli"), os.path.join(work, "build", "src", "cli"))
        os.mkdir(os.path.join(work, "docs"))
        env = dict(os.environ, PATH=os.path.join(build, "src", "cli") + os.pathsep + os.environ["PATH"])
        printed = None
        runs = 0
        for block in blocks(match.group(1)):
            if block.startswith(COMMANDS):
                result = subprocess.run(["sh", "-e", "-c", block], cwd=work, env=env,
                                        capture_output=True, text=True, timeout=600)
                runs += 1
                if result.returncode != 0:
                    failures.append("exit status %d of\n%s\n%s" % (result.returncode, block,
                                                                  result.stderr))
                printed = result.stdout
            elif printed is not None and block not in printed:
                failures.append("the README shows\n%s\nbut the commands before it printed\n%s"
                                % (block, printed))
        pictures = sorted(os.listdir(os.path.join(work, "docs")))
        for name in pictures:
            made = open(os.path.join(work, "docs", name), "rb").read()
            kept = os.path.join(repo, "docs", name)
            if not os.path.exists(kept) or open(kept, "rb").read() != made:
                failures.append("docs/%s is not what the README's command draws" % name)
        if runs < 4 or not pictures:
            failures.append("found %d command blocks and %d pictures: the section changed shape"
                            % (runs, len(pictures)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("README Experiments: " + f, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("README Experiments: %d command blocks followed as written, %d pictures as kept"
          % (runs, len(pictures)))


if __name__ == "__main__":
    main()
