#!/usr/bin/env bash
# Fetches Debian's zlib source package into the current folder, for its contrib/minizip.
# Not every configured archive carries the sources of every version it lists (a security
# archive may hold only binaries), so try the version the machine has installed first, then
# every version the source index knows, newest first.
set -u
versions=$(dpkg-query -W -f '${source:Version}\n' zlib1g-dev 2>/dev/null)
versions="$versions $(apt-cache showsrc zlib 2>/dev/null | sed -n 's/^Version: //p' | sort -rV | uniq)"
for v in $versions; do
  if apt-get source --only-source "zlib=$v" >/dev/null 2>&1; then
    exit 0
  fi
done
echo "fetch-zlib-source: no zlib source package could be fetched; run scripts/setup" >&2
exit 1
