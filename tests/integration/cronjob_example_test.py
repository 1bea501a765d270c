"""The README's Kubernetes CronJob, as a user copies it: it parses as YAML and holds what a job of
the runner needs to run safely and to stop when it cannot pass.

Usage: cronjob_example_test.py README.md"""
import re
import sys

import yaml

text = open(sys.argv[1], encoding="utf-8").read()
blocks = [yaml.safe_load(b) for b in re.findall(r"^```yaml\n(.*?)^```", text, re.M | re.S)]
cronjobs = [b for b in blocks if isinstance(b, dict) and b.get("kind") == "CronJob"]
if len(cronjobs) != 1:
    sys.exit(f"the README holds {len(cronjobs)} CronJob examples, not one")
cronjob = cronjobs[0]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def get(node, path):
    for key in path.split("."):
        node = node.get(key) if isinstance(node, dict) else None
    return node


check(cronjob.get("apiVersion") == "batch/v1", "apiVersion is batch/v1")
check(get(cronjob, "spec.concurrencyPolicy") == "Forbid", "concurrencyPolicy Forbid")
job = get(cronjob, "spec.jobTemplate.spec") or {}
pod = get(job, "template.spec") or {}
deadline = job.get("activeDeadlineSeconds")
check(isinstance(deadline, int) and deadline > 0, "a positive activeDeadlineSeconds")
# podFailurePolicy is refused unless the pod never restarts in place, and a backoffLimit is what
# the other exit codes are retried against.
check(pod.get("restartPolicy") == "Never", "restartPolicy Never (podFailurePolicy needs it)")
check(isinstance(job.get("backoffLimit"), int), "a backoffLimit")
containers = pod.get("containers") or []
check(len(containers) == 1, "one container")
container = containers[0] if containers else {}
rules = get(job, "podFailurePolicy.rules") or []
failing = [r for r in rules if r.get("action") == "FailJob"]
check(len(failing) == 1, "one FailJob rule")
for rule in failing:
    codes = rule.get("onExitCodes") or {}
    check(codes.get("operator") == "In" and sorted(codes.get("values") or []) == [2, 4],
          "FailJob on exit codes 2 and 4, no other")
    check(codes.get("containerName") == container.get("name"),
          "the FailJob rule names the runner's container")
check(get(pod, "securityContext.runAsNonRoot") is True, "runAsNonRoot")
check(get(pod, "securityContext.runAsUser") == 65534, "runs as the image's user 65534")
security = container.get("securityContext") or {}
check(security.get("readOnlyRootFilesystem") is True, "readOnlyRootFilesystem")
check(security.get("allowPrivilegeEscalation") is False, "allowPrivilegeEscalation false")
check(get(security, "capabilities.drop") == ["ALL"], "capabilities drop ALL")
# With a read-only root, the runner's log needs a writable /tmp: an emptyDir mounted there.
volumes = {v.get("name"): v for v in pod.get("volumes") or []}
mounts = {m.get("mountPath"): m.get("name") for m in container.get("volumeMounts") or []}
check("emptyDir" in volumes.get(mounts.get("/tmp"), {}), "an emptyDir mounted at /tmp")
check("configMap" in volumes.get(mounts.get("/scripts"), {}), "the scripts from a ConfigMap")
secret = [e for e in container.get("env") or [] if get(e, "valueFrom.secretKeyRef")]
check(secret, "the password from a Secret")
args = container.get("args") or []
check(args and args[-1].startswith("/scripts/"), "the script from the mounted folder")

if failures:
    sys.exit("the README's CronJob lacks: " + "; ".join(failures))
print("the README's CronJob example is complete")
