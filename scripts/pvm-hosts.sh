#!/usr/bin/env bash
# pvm-hosts.sh: a PVM virtual machine of three real hosts on one Linux machine,
# for the host tests (tests/hosts/) and for trying brenvik --pvm by hand.
#
#   h0, h1, h2 are network namespaces on a private bridge. Each has its own
#   host name (UTS namespace), its own /etc/hosts (a private mount namespace
#   with a file of ours bind-mounted over the real one, which is never
#   touched), and its own PVM_TMP, so each host's pvmd is its own (the file
#   system is shared: with one PVM_TMP a process on h2 would silently join
#   h1's daemon). h1 and h2 run an sshd (key login as root), so a pvmd on h0
#   starts their daemons over ssh as on a real cluster, through a hostfile
#   whose dx= wrapper gives each host's daemon its environment.
#   Nothing listens outside the namespaces: the bridge lives in a namespace
#   of its own, attached to no real interface, and no host has a route out.
#
# usage (as root; needs iproute2, util-linux, openssh-server, pvm):
#   pvm-hosts.sh up                the hosts and their sshds (no PVM daemon yet);
#                                  exit status 77 when this machine cannot
#                                  (not root, a tool missing)
#   pvm-hosts.sh vm                a 3-host virtual machine: a pvmd on h0 that
#                                  starts h1's and h2's from DIR/hostfile
#   pvm-hosts.sh halt              halt the virtual machine
#   pvm-hosts.sh on HOST CMD...    run CMD on h0, h1 or h2, with that host's
#                                  PVM environment (exec: the PID is CMD's)
#   pvm-hosts.sh pids HOST [PROG]  PIDs of the processes on HOST (running PROG)
#   pvm-hosts.sh cut|heal HOST     unplug or replug a host's cable
#   pvm-hosts.sh down              stop everything on the hosts by PID, delete
#                                  the namespaces and the state directory
#
# brenvik over the three hosts (the hostfile names h0 too: already there):
#   pvm-hosts.sh on h0 build/src/brenvik ALN --pvm --hostfile DIR/hostfile
# or start the virtual machine first (vm), then run brenvik --pvm on h0.
#
# Settings (environment):
#   BRENVIK_HOSTS_DIR  the state directory (required): keys, configs, logs,
#                      each host's PVM_TMP. One per build tree; keep it short.
#   BRENVIK_HOSTS_NS   prefix of the namespace names (default: derived from
#                      the directory, so two state directories never share)
#   BRENVIK_HOSTS_NET  the private /24 as three numbers, as 10.231.7 (default:
#                      derived from the directory)
#   BRENVIK_HOSTS_REQUIRED=1  up fails (status 1, not 77) where it cannot run
set -euo pipefail

case ${1:-} in
  up | vm | halt | down | on | pids | cut | heal) ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
R=${BRENVIK_HOSTS_DIR:?set BRENVIK_HOSTS_DIR to the state directory}
case $R in /*) ;; *) R=$PWD/$R ;; esac
R=${R%/}
hash=$(printf %s "$R" | md5sum | cut -c1-8)
NSP=${BRENVIK_HOSTS_NS:-bvk${hash:0:6}-}
NET=${BRENVIK_HOSTS_NET:-10.$((0x${hash:0:2} % 200 + 20)).$((0x${hash:2:2}))}
HOSTS=(h0 h1 h2)     # h0: where the master daemon and brenvik run
SSHD_HOSTS=(h1 h2)   # the hosts h0 reaches over ssh
export PVM_ROOT=${PVM_ROOT:-/usr/lib/pvm3}
PVMD=$PVM_ROOT/lib/pvmd

T0=${EPOCHREALTIME/./}
log() {
  local d=$(((${EPOCHREALTIME/./} - T0) / 10000))
  printf 'pvm-hosts [%d.%02ds] %s\n' $((d / 100)) $((d % 100)) "$*" >&2
}
die() { echo "pvm-hosts: $*" >&2; exit 1; }
ip_of() { echo "$NET.$((10 + ${1#h}))"; }
known() { [[ " ${HOSTS[*]} " == *" $1 "* ]] || die "no host $1 (the hosts: ${HOSTS[*]})"; }
anchor() { cat "$R/$1/anchor.pid" 2>/dev/null || die "host $1 is not up (no $R/$1/anchor.pid)"; }
# A host's PVM environment.
envs() { echo "PVM_ROOT=$PVM_ROOT PVM_ALLOW_ROOT=1 PVM_TMP=$R/$1/tmp PVM_RSH=$R/bin/ssh"; }

# Runs a command inside host $1: its network, UTS and mount namespaces, held
# by the host's anchor process (entering a mount namespace resets the working
# directory: --wd keeps ours).
on() {
  local h=$1
  shift
  known "$h"
  # shellcheck disable=SC2046
  exec nsenter -t "$(anchor "$h")" -n -u -m --wd="$PWD" -- env $(envs "$h") "$@"
}

# Starts a daemon on host $1 in the background; nsenter and env exec, so $!
# is the daemon itself.
start_on() {
  local h=$1 name=$2
  shift 2
  # shellcheck disable=SC2046
  nsenter -t "$(anchor "$h")" -n -u -m -- env $(envs "$h") "$@" </dev/null >>"$R/$h/$name.log" 2>&1 &
  echo $! >"$R/$h/$name.pid"
}

# The processes in host $1's network namespace, those whose program is $2
# when given. Daemons that fork (the slave pvmds) are found this way.
pids() {
  local h=$1 prog=${2:-} p comm
  for p in $(ip netns pids "$NSP$h" 2>/dev/null); do
    if [ -n "$prog" ]; then
      read -r comm 2>/dev/null <"/proc/$p/comm" || continue
      [ "$comm" = "${prog:0:15}" ] || continue
    fi
    echo "$p"
  done
  return 0
}

# Hosts in the virtual machine, as the console on h0 reports them (0 when
# there is no daemon: the console would start one).
vm_hosts() {
  local n
  [ -e "$R/h0/tmp/pvmd.$(id -u)" ] || { echo 0; return; }
  n=$( (printf 'conf\nquit\n' | timeout 10 "$0" on h0 pvm 2>/dev/null || true) |
    sed -n 's/^\([0-9][0-9]*\) hosts\{0,1\},.*/\1/p' | head -1)
  echo "${n:-0}"
}

write_files() {
  mkdir -p "$R"/{bin,ssh,etc} /run/sshd # /run/sshd: sshd's privilege separation
  chmod 700 "$R/ssh"
  # The hosts file of every host: each name at its bridge address, never at
  # 127.x (a master bound to loopback hands the slaves an address they cannot
  # reach).
  {
    echo "127.0.0.1 localhost"
    for h in "${HOSTS[@]}"; do echo "$(ip_of "$h") $h"; done
  } >"$R/etc/hosts"
  ssh-keygen -q -t ed25519 -N '' -C brenvik-hosts -f "$R/ssh/id"
  ssh-keygen -q -t ed25519 -N '' -C brenvik-hosts -f "$R/ssh/hostkey"
  cp "$R/ssh/id.pub" "$R/ssh/authorized_keys"
  cat >"$R/ssh/config" <<EOF
Host *
  User root
  IdentityFile $R/ssh/id
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  GlobalKnownHostsFile /dev/null
  BatchMode yes
  LogLevel ERROR
  ConnectTimeout 5
EOF
  # PVM_RSH names one program: ssh with our configuration.
  printf '#!/bin/sh\nexec /usr/bin/ssh -F %s/ssh/config "$@"\n' "$R" >"$R/bin/ssh"
  # The dx= program of every host: ssh runs it on the slave host as
  # "pvmd-wrap -s -d... h1 ...". It gives the daemon its host's environment
  # (known from the host name) and clears the files a killed daemon left in
  # its PVM_TMP, which would stop a new one from starting.
  cat >"$R/bin/pvmd-wrap" <<EOF
#!/bin/bash
h=\$(hostname)
export PVM_ROOT=$PVM_ROOT PVM_ALLOW_ROOT=1 PVM_TMP=$R/\$h/tmp PVM_RSH=$R/bin/ssh
# A daemon of this host still running keeps its files (builtins only: a
# process per entry of /proc would take seconds).
for p in /proc/[0-9]*; do
  [ \$p/exe -ef $PVMD ] && [ \$p/ns/net -ef /proc/self/ns/net ] && exec $PVMD "\$@"
done
rm -f "\$PVM_TMP"/pvmd.* "\$PVM_TMP"/pvml.* "\$PVM_TMP"/pvmtmp*
exec $PVMD "\$@"
EOF
  chmod +x "$R/bin/ssh" "$R/bin/pvmd-wrap"
  # One hostfile for a pvmd on h0 and for brenvik --hostfile alike (brenvik
  # finds h0 in the machine already and leaves it be).
  {
    echo "# the three hosts of $R (pvm-hosts.sh)"
    echo "h0 wd=$R/h0/wd"
    for h in "${SSHD_HOSTS[@]}"; do echo "$h dx=$R/bin/pvmd-wrap wd=$R/$h/wd"; done
  } >"$R/hostfile"
}

# The bridge in a namespace of its own, a cable (veth pair) from it to each
# host; in batches, as every process start costs here.
make_network() {
  local h
  ip netns add "${NSP}sw"
  for h in "${HOSTS[@]}"; do ip netns add "$NSP$h"; done
  {
    echo "link add br0 type bridge"
    echo "link set br0 up"
    for h in "${HOSTS[@]}"; do
      echo "link add p-$h type veth peer name eth0 netns $NSP$h"
      echo "link set p-$h master br0 up"
    done
  } | ip -n "${NSP}sw" -batch -
  for h in "${HOSTS[@]}"; do
    printf 'addr add %s/24 dev eth0\nlink set eth0 up\nlink set lo up\n' "$(ip_of "$h")" |
      ip -n "$NSP$h" -batch -
  done
}

# One long-lived anchor process per host holds its UTS and mount namespaces
# (its host name and /etc/hosts); everything else enters them.
make_hosts() {
  local h
  for h in "${HOSTS[@]}"; do
    mkdir -p "$R/$h/tmp" "$R/$h/wd"
    ip netns exec "$NSP$h" unshare --uts --mount --propagation private \
      sh -c "hostname $h && mount --bind $R/etc/hosts /etc/hosts && exec sleep infinity" \
      </dev/null >"$R/$h/anchor.log" 2>&1 &
    echo $! >"$R/$h/anchor.pid"
  done
  for h in "${HOSTS[@]}"; do
    for _ in $(seq 100); do
      [ "$(cat "/proc/$(anchor "$h")/comm" 2>/dev/null)" = sleep ] && break
      sleep 0.05
    done
    [ "$(nsenter -t "$(anchor "$h")" -u -- hostname)" = "$h" ] ||
      die "host $h did not come up: $(cat "$R/$h/anchor.log")"
  done
}

start_sshds() {
  local h
  for h in "${SSHD_HOSTS[@]}"; do
    cat >"$R/$h/sshd_config" <<EOF
ListenAddress $(ip_of "$h")
HostKey $R/ssh/hostkey
PidFile $R/$h/sshd.pidfile
AuthorizedKeysFile $R/ssh/authorized_keys
# the keys live under a world-writable directory
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
UseDNS no
PrintMotd no
# lets "ssh h1 pvm" find h1's daemon
SetEnv $(envs "$h")
EOF
    start_on "$h" sshd /usr/sbin/sshd -D -e -f "$R/$h/sshd_config"
  done
  # Listening, then one login each from h0, in parallel.
  for h in "${SSHD_HOSTS[@]}"; do
    for _ in $(seq 100); do
      ip netns exec "$NSP$h" ss -Hltn "sport = :22" | grep -q . && break
      sleep 0.05
    done
  done
  for h in "${SSHD_HOSTS[@]}"; do
    nsenter -t "$(anchor h0)" -n -u -m -- "$R/bin/ssh" "$h" hostname >"$R/$h/login.out" 2>&1 &
    echo $! >"$R/$h/login.pid"
  done
  for h in "${SSHD_HOSTS[@]}"; do
    wait "$(cat "$R/$h/login.pid")" || true
    [ "$(cat "$R/$h/login.out")" = "$h" ] || die "cannot log in to $h from h0: $(cat "$R/$h/login.out")"
  done
}

# This machine cannot host them: exit status 77 (tests report a skip), or 1
# when BRENVIK_HOSTS_REQUIRED=1 (CI, where the host tests must run).
cannot() {
  echo "pvm-hosts: $*" >&2
  [ "${BRENVIK_HOSTS_REQUIRED:-0}" = 1 ] && exit 1
  exit 77
}

up() {
  for tool in nsenter unshare ip ss /usr/sbin/sshd /usr/bin/ssh ssh-keygen "$PVMD"; do
    command -v "$tool" >/dev/null || cannot "$tool is missing (bash scripts/install-deps.sh installs it)"
  done
  [ "$(id -u)" = 0 ] || cannot "needs root (network namespaces)"
  if [ -e "/run/netns/${NSP}sw" ]; then
    log "hosts of $R are up already: taking them down first"
    down
  fi
  # down deletes the state directory: it must be one of ours, or new.
  if [ -d "$R" ] && [ ! -e "$R/.pvm-hosts" ] && [ -n "$(ls -A "$R")" ]; then
    die "$R is not empty and not a state directory of this script: choose another"
  fi
  mkdir -p "$R"
  touch "$R/.pvm-hosts"
  trap up_failed EXIT
  write_files
  make_network
  log "network $NET.0/24 in namespaces ${NSP}{sw,h0,h1,h2}"
  make_hosts
  log "hosts h0 h1 h2 up, each with its own host name and /etc/hosts"
  start_sshds
  trap - EXIT
  log "sshd on ${SSHD_HOSTS[*]}: h0 logs in; hostfile $R/hostfile"
}

up_failed() {
  echo "pvm-hosts: up failed; its logs, then down:" >&2
  tail -n 20 "$R"/h*/*.log >&2 2>/dev/null
  down
}

vm() {
  [ -n "$(pids h0 pvmd)" ] && die "a PVM daemon runs on h0 already"
  start_on h0 pvmd "$R/bin/pvmd-wrap" "$R/hostfile"
  local n=0
  for _ in $(seq 150); do
    n=$(vm_hosts)
    [ "$n" = ${#HOSTS[@]} ] && break
    sleep 0.1
  done
  [ "$n" = ${#HOSTS[@]} ] || die "the virtual machine has $n hosts; see $R/h0/pvmd.log and $R/h0/tmp/pvml.0"
  log "virtual machine of ${#HOSTS[@]} hosts; pvmd PIDs h0 $(pids h0 pvmd) h1 $(pids h1 pvmd) h2 $(pids h2 pvmd)"
}

halt() {
  # the console is a task of h0: the halt ends it with SIGTERM
  [ -z "$(pids h0 pvmd)" ] || (printf 'halt\n' | timeout 10 "$0" on h0 pvm) >/dev/null 2>&1 || true
}

down() {
  set +e
  trap - EXIT
  local h p
  [ -e "$R/h0/anchor.pid" ] && halt
  # Everything in the hosts' namespaces was started there by us: the anchors,
  # the sshds and their sessions, pvmds, brenvik and its workers.
  for h in "${HOSTS[@]}"; do
    for p in $(pids "$h"); do kill -TERM "$p" 2>/dev/null; done
  done
  for _ in $(seq 20); do
    [ -z "$(for h in "${HOSTS[@]}"; do pids "$h"; done)" ] && break
    sleep 0.05
  done
  for h in "${HOSTS[@]}"; do
    for p in $(pids "$h"); do kill -KILL "$p" 2>/dev/null; done
    ip netns del "$NSP$h" 2>/dev/null
  done
  ip netns del "${NSP}sw" 2>/dev/null # the bridge and the host ends of the cables go with it
  [ -e "$R/.pvm-hosts" ] && rm -rf "${R:?}"
  log "hosts of $R down"
  return 0
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
  up) up ;;
  vm) vm ;;
  halt) halt ;;
  down) down ;;
  on) [ $# -ge 2 ] || die "usage: on HOST CMD..."; on "$@" ;;
  pids) [ $# -ge 1 ] || die "usage: pids HOST [PROGRAM]"; known "$1"; pids "$@" ;;
  cut) known "${1:-}"; ip -n "${NSP}sw" link set "p-$1" down ;;
  heal) known "${1:-}"; ip -n "${NSP}sw" link set "p-$1" up ;;
esac
