#!/usr/bin/env bash
# Other machines for the split-capture test, reached over real OpenSSH: each
# host is a network namespace with its own sshd (Debian's openssh-server) on
# its end of a veth pair, and the caller's machine is one more namespace,
# joined to each host by its pair and to nothing else, so no packet can leave
# for any other address. The hosts share this machine's files, so each holds
# the program and data at the same paths; each has a home folder of its own
# and the caller's X display. A key made here logs in as root; the hosts'
# keys are known in advance. Needs root (ip netns).
#
#   ssh_hosts.sh up DIR HOST...          makes the hosts (at most 9), with
#                                        $DISPLAY; writes DIR/ssh_config
#                                        (ssh -F) and DIR/client (the
#                                        caller's namespace)
#   ssh_hosts.sh running DIR HOST NAME   status 0 when a process NAME runs
#                                        on the host
#   ssh_hosts.sh gone DIR HOST           the host goes away: every process on
#                                        it stops, its link is cut
#   ssh_hosts.sh down DIR                ends the hosts' processes, removes
#                                        the namespaces
# Each step exits non-zero with a message on standard error when it fails.
set -euo pipefail
fail() { echo "ssh_hosts: $*" >&2; exit 1; }
trap 'fail "line $LINENO: $BASH_COMMAND failed"' ERR

command -v ip > /dev/null || fail "needs ip (Debian package iproute2)"
[ -x /usr/sbin/sshd ] || fail "needs /usr/sbin/sshd (Debian package openssh-server)"
[ "$(id -u)" -eq 0 ] || fail "needs root for network namespaces"

step=${1:?step}
dir=$(cd "${2:?folder}" && pwd)
# Names unique to this folder, so runs at once do not meet.
prefix="moxa-$(basename "$dir" | tr -c 'a-zA-Z0-9\n' '-' | tail -c 12)"
client="$prefix-c"

# The host's namespace, and its address: host n is 10.77.n.2, the caller's
# end of its pair 10.77.n.1 (inside the caller's namespace only).
namespace() { echo "$prefix-$1"; }

up() {
  local display=${DISPLAY:?needs DISPLAY, the X display the hosts share}
  [ $# -ge 1 ] && [ $# -le 9 ] || fail "1 to 9 hosts"
  ip netns add "$client"
  echo "$client" > "$dir/client"
  ip -n "$client" link set lo up
  ssh-keygen -q -t ed25519 -N "" -f "$dir/client_key"
  cp "$dir/client_key.pub" "$dir/authorized_keys"
  : > "$dir/known_hosts"
  cat > "$dir/ssh_config" <<CONFIG
Host *
  User root
  IdentityFile $dir/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster no
CONFIG
  mkdir -p /run/sshd  # sshd's privilege separation folder
  local n=0 host ns
  for host in "$@"; do
    n=$((n + 1))
    ns=$(namespace "$host")
    ip netns add "$ns"
    echo "$host" >> "$dir/hosts"
    ip -n "$ns" link set lo up
    ip -n "$client" link add "to-$n" type veth peer name eth0 netns "$ns"
    ip -n "$client" addr add "10.77.$n.1/30" dev "to-$n"
    ip -n "$ns" addr add "10.77.$n.2/30" dev eth0
    ip -n "$client" link set "to-$n" up
    ip -n "$ns" link set eth0 up
    mkdir -p "$dir/$host-home"
    ssh-keygen -q -t ed25519 -N "" -f "$dir/$host-key"
    echo "$host,10.77.$n.2 $(cut -d' ' -f1,2 "$dir/$host-key.pub")" >> "$dir/known_hosts"
    printf 'Host %s\n  HostName 10.77.%d.2\n' "$host" "$n" >> "$dir/ssh_config"
    cat > "$dir/$host-sshd_config" <<CONFIG
ListenAddress 10.77.$n.2
HostKey $dir/$host-key
PidFile $dir/$host-sshd.pid
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
SetEnv HOME=$dir/$host-home DISPLAY=$display SDL_AUDIODRIVER=dummy
CONFIG
    /usr/sbin/sshd -t -f "$dir/$host-sshd_config"
    ip netns exec "$ns" /usr/sbin/sshd -D -e -f "$dir/$host-sshd_config" < /dev/null > "$dir/$host-sshd.log" 2>&1 &
  done
  # Up when each sshd listens (a login is the caller's to try).
  for host in "$@"; do
    local tries=0
    until ip netns exec "$(namespace "$host")" ss -Hltn | grep -q ':22\b'; do
      tries=$((tries + 1))
      [ "$tries" -lt 100 ] || fail "sshd on $host did not start: $(cat "$dir/$host-sshd.log")"
      sleep 0.05
    done
  done
}

running() {
  local pid
  for pid in $(ip netns pids "$(namespace "$1")"); do
    [ "$(cat "/proc/$pid/comm" 2> /dev/null)" != "$2" ] || return 0
  done
  return 1
}

gone() {
  local ns
  ns=$(namespace "$1")
  local pids
  pids=$(ip netns pids "$ns")
  [ -z "$pids" ] || kill -STOP $pids
  ip -n "$ns" link del eth0
}

down() {
  local host ns pids
  if [ -f "$dir/hosts" ]; then
    while read -r host; do
      ns=$(namespace "$host")
      ip netns list | grep -q "^$ns\b" || continue
      pids=$(ip netns pids "$ns")
      [ -z "$pids" ] || kill -KILL $pids 2> /dev/null || true
      ip netns del "$ns"
    done < "$dir/hosts"
  fi
  if ip netns list | grep -q "^$client\b"; then
    pids=$(ip netns pids "$client")
    [ -z "$pids" ] || kill -KILL $pids 2> /dev/null || true
    ip netns del "$client"
  fi
}

case "$step" in
  up) up "${@:3}" ;;
  running) if running "${3:?host}" "${4:?name}"; then exit 0; else exit 1; fi ;;
  gone) gone "${3:?host}" ;;
  down) down ;;
  *) fail "unknown step '$step'" ;;
esac
