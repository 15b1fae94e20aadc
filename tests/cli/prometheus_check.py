#!/usr/bin/env python3
"""A real Prometheus server scraping three probe agents, as a monitoring set-up has them: the
agents run in three network namespaces of this script's own, each joined by a veth pair to a far
namespace where pellow-cli listen --echo answers; an nftables rule in the far namespace's input
hook drops 10 % of what arrives over the first link (a drop there is a loss on the path, not a
send that fails). Prometheus, started on loopback with a configuration of the script's own in a
temporary folder, reaches each agent's /metrics through a socat bridge over a Unix socket, as the
namespaces have no route to the host. Through Prometheus' query API: a loss rate near 10 % for
that link and near 0 for the others; an agent killed and started again shows as one counter
reset, which rate() takes in its stride. Needs root, ip, nft, socat and prometheus; every wait
is bounded, every process and namespace goes at the end.

Usage: prometheus_check.py <path of pellow-cli>
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import Checks  # noqa: E402

check = Checks()
CLI = sys.argv[1]
ECHO_PORT = 7000
RATE = 100
LINKS = 3


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ip(*arguments):
    return subprocess.run(["timeout", "20", "ip", *arguments], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class Links:
    """Namespaces a1..a3 (the agents) and f (the far end), a veth pair from each a to f:
    10.78.i.1 on the agent's side, 10.78.i.2 on the far side. Names carry this process's id."""

    def __init__(self, work):
        base = f"pellow-{os.getpid()}-p"
        self.far = base + "f"
        self.agents = [f"{base}a{i}" for i in range(1, LINKS + 1)]
        self.work = work
        self.processes = []

    def make(self):
        for name in [self.far, *self.agents]:
            if not ip("netns", "add", name):
                return "network namespaces are not available here (ip netns add failed)"
            ip("-n", name, "link", "set", "lo", "up")
        for i, agent in enumerate(self.agents, 1):
            near, far = f"a{i}", f"f{i}"
            if not (ip("link", "add", near, "netns", agent, "type", "veth", "peer", "name", far,
                       "netns", self.far) and
                    ip("-n", agent, "addr", "add", f"10.78.{i}.1/24", "dev", near) and
                    ip("-n", self.far, "addr", "add", f"10.78.{i}.2/24", "dev", far) and
                    ip("-n", agent, "link", "set", near, "up") and
                    ip("-n", self.far, "link", "set", far, "up")):
                return "a veth pair could not be made"
        rules = ("table inet pellow_loss {\n"
                 "  chain input {\n"
                 "    type filter hook input priority 0; policy accept;\n"
                 f"    iifname \"f1\" udp dport {ECHO_PORT} numgen random mod 100 < 10 drop\n"
                 "  }\n"
                 "}\n")
        done = subprocess.run(["timeout", "20", "ip", "netns", "exec", self.far, "nft", "-f", "-"],
                              input=rules.encode(), capture_output=True)
        if done.returncode != 0:
            return f"the nftables rule could not be loaded: {done.stderr!r}"
        return None

    def start(self, namespace, *command, log=None):
        out = open(os.path.join(self.work, log), "ab") if log else subprocess.DEVNULL
        process = subprocess.Popen(["ip", "netns", "exec", namespace, *command] if namespace
                                   else list(command), stdout=out, stderr=out,
                                   stdin=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def remove(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        for name in [self.far, *self.agents]:
            ip("netns", "delete", name)


class Prometheus:
    def __init__(self, work, targets):
        self.port = free_tcp_port()
        self.url = f"http://127.0.0.1:{self.port}"
        config = os.path.join(work, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\n"
                    "scrape_configs:\n  - job_name: pellow-probe\n    static_configs:\n")
            for link, target in targets.items():
                f.write(f"      - targets: ['{target}']\n        labels: {{link: '{link}'}}\n")
        self.arguments = ["prometheus", f"--config.file={config}",
                          f"--storage.tsdb.path={os.path.join(work, 'data')}",
                          f"--web.listen-address=127.0.0.1:{self.port}",
                          "--storage.tsdb.retention.time=1h", "--log.level=warn"]

    def query(self, expression):
        """{link: value} of an instant query; {} when it cannot be had."""
        address = self.url + "/api/v1/query?" + urllib.parse.urlencode({"query": expression})
        try:
            with urllib.request.urlopen(address, timeout=5) as answer:
                body = json.load(answer)
        except (OSError, ValueError):
            return {}
        if body.get("status") != "success":
            return {}
        return {r["metric"].get("link", ""): float(r["value"][1])
                for r in body["data"]["result"]}

    def wait_for(self, expression, test, seconds, process):
        """The first answer test accepts, polled for at most the time; the last one else."""
        end = time.monotonic() + seconds
        values = {}
        while time.monotonic() < end and process.poll() is None:
            values = self.query(expression)
            if test(values):
                return values
            time.sleep(0.5)
        return values


def main():
    tools = [t for t in ("ip", "nft", "socat", "prometheus") if shutil.which(t) is None]
    if os.geteuid() != 0 or tools:
        print(f"SKIPPED: needs root and {tools or 'ip, nft, socat, prometheus'}", flush=True)
        return check.verdict()
    work = tempfile.mkdtemp(prefix="pellow-prometheus-")
    links = Links(work)
    try:
        why_not = links.make()
        if why_not:
            print(f"SKIPPED: {why_not}", flush=True)
            return check.verdict()
        links.start(links.far, CLI, "listen", "-p", str(ECHO_PORT), "--echo", "--timeout", "150s",
                    log="echo.log")
        agents, bridges = {}, {}

        def start_agent(i):
            agents[i] = links.start(links.agents[i - 1], CLI, "probe", f"10.78.{i}.2:{ECHO_PORT}",
                                    "--count", "0", "-r", str(RATE), "-t", "200ms",
                                    "--metrics", "127.0.0.1:9470", log=f"agent{i}.log")

        for i in range(1, LINKS + 1):
            start_agent(i)
            # The far end of a Unix socket in the agent's namespace, the near end a TCP port on
            # this host's loopback for Prometheus.
            path = os.path.join(work, f"agent{i}.sock")
            links.start(links.agents[i - 1], "socat", f"UNIX-LISTEN:{path},fork",
                        "TCP:127.0.0.1:9470")
            bridges[str(i)] = f"127.0.0.1:{free_tcp_port()}"
            links.start(None, "socat",
                        f"TCP-LISTEN:{bridges[str(i)].split(':')[1]},bind=127.0.0.1,fork,reuseaddr",
                        f"UNIX-CONNECT:{path}")
        prometheus = Prometheus(work, bridges)
        server = links.start(None, *prometheus.arguments, log="prometheus.log")

        every = lambda values: len(values) == LINKS  # noqa: E731
        samples = prometheus.wait_for("count_over_time(pellow_probe_sent_total[1m])",
                                      lambda v: every(v) and min(v.values()) >= 15, 60, server)
        check(every(samples) and min(samples.values()) >= 15,
              f"Prometheus scrapes all three agents: {samples}")
        loss = prometheus.query("increase(pellow_probe_lost_total[1m]) / "
                                "increase(pellow_probe_sent_total[1m])")
        check(every(loss) and 0.06 <= loss.get("1", 0) <= 0.14,
              f"the lossy link's loss rate is near 10 %: {loss}")
        check(every(loss) and loss.get("2", 1) <= 0.01 and loss.get("3", 1) <= 0.01,
              f"the other links lose nothing: {loss}")
        up = prometheus.query("up")
        check(up == {"1": 1.0, "2": 1.0, "3": 1.0}, f"every agent is up: {up}")

        # An agent killed and started again: its counters begin anew, one reset to Prometheus.
        before = prometheus.query("pellow_probe_sent_total").get("2", 0)
        agents[2].send_signal(signal.SIGKILL)
        agents[2].wait(timeout=10)
        prometheus.wait_for("up", lambda v: v.get("2") == 0.0, 15, server)
        start_agent(2)
        resets = prometheus.wait_for('resets(pellow_probe_sent_total{link="2"}[2m])',
                                     lambda v: v.get("2", 0) >= 1, 30, server)
        check(resets.get("2") == 1.0, f"the restart is one counter reset: {resets} (was {before})")
        time.sleep(6)
        rate = prometheus.query("rate(pellow_probe_sent_total[10s])")
        check(every(rate) and all(RATE * 0.7 <= r <= RATE * 1.3 for r in rate.values()),
              f"rate() goes on through the reset, near {RATE}/s for each: {rate}")
        others = prometheus.query('resets(pellow_probe_sent_total{link!="2"}[2m])')
        check(others == {"1": 0.0, "3": 0.0}, f"no reset where no agent restarted: {others}")
    finally:
        links.remove()
        for name in sorted(os.listdir(work)):
            if name.endswith(".log") and check.failures:
                with open(os.path.join(work, name), "rb") as f:
                    print(f"--- {name}:", f.read()[-1500:].decode(errors="replace"), flush=True)
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
