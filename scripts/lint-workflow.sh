#!/usr/bin/env bash
# Usage: scripts/lint-workflow.sh [WORKFLOW...]   (default: every file in .github/workflows)
# Parses each CI workflow as YAML and checks its shape: jobs, each with a runner and steps
# that run a command or use an action. Needs Python 3 with PyYAML (make deps-lint).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  set -- "$source_dir"/.github/workflows/*.yml
fi

# The Python on the PATH may be one of its own, without the system's PyYAML.
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -c 'import yaml' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "lint-workflow: no Python 3 with PyYAML (make deps-lint installs it)" >&2; exit 1; }

"$python" - "$@" <<'PYTHON'
import sys
import yaml

failed = False
for path in sys.argv[1:]:
    def problem(text):
        global failed
        failed = True
        print("lint-workflow: %s: %s" % (path, text), file=sys.stderr)
    try:
        with open(path, encoding="utf-8") as workflow:
            document = yaml.safe_load(workflow)
    except (OSError, yaml.YAMLError) as error:
        problem(str(error))
        continue
    jobs = document.get("jobs") if isinstance(document, dict) else None
    if not isinstance(jobs, dict) or not jobs:
        problem("no jobs")
        continue
    for name, job in jobs.items():
        if not isinstance(job, dict) or "runs-on" not in job:
            problem("job %s has no runs-on" % name)
            continue
        steps = job.get("steps")
        if not isinstance(steps, list) or not steps:
            problem("job %s has no steps" % name)
            continue
        for index, step in enumerate(steps, 1):
            if not isinstance(step, dict) or ("run" in step) == ("uses" in step):
                problem("step %d of job %s neither runs a command nor uses an action, or does both" % (index, name))
sys.exit(1 if failed else 0)
PYTHON
echo "lint-workflow: $# workflow file(s) parse"
