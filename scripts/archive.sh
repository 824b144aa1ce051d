# Sourced by scripts/release and scripts/build-windows: archives whose bytes
# depend only on what they hold, never on when, where, under which umask or
# time zone, or in which directory order they were packed, so two releases
# of one commit give the same SHA256SUMS.
#
# moxa_reproducible ROOT    exports SOURCE_DATE_EPOCH (the commit's time
#                           unless already set; CPack and the compilers read
#                           it too), TZ=UTC (zip stores local time) and
#                           LC_ALL=C (one sort order)
# moxa_tar_gz STAGE NAME OUT   STAGE/NAME as OUT (.tar.gz)
# moxa_zip STAGE NAME OUT      STAGE/NAME as OUT (.zip)
# moxa_crlf_text FROM TO       a copy of the text FROM with CRLF line ends,
#                              which every Windows editor shows as lines
# In both archives the entries are sorted by name, stamped with
# SOURCE_DATE_EPOCH, owned by root (the tar) and of mode 644 or, where any
# execute bit is set, 755 (folders 755), whatever the files on disk say.

moxa_reproducible() {
  local root=$1
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
  fi
  export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
}

moxa_tar_gz() {
  local stage=$1 name=$2 out=$3
  tar -C "$stage" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mode='u+rwX,go=rX' \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" | gzip -9n >"$out"
}

moxa_zip() {
  local stage=$1 name=$2 out=$3
  (
    cd "$stage" || exit 1
    find "$name" -type d -exec chmod 755 {} +
    find "$name" -type f -perm /111 -exec chmod 755 {} +
    find "$name" -type f ! -perm /111 -exec chmod 644 {} +
    find "$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$out"
    # -X: no extra fields (owners, more stamps); -D: no folder entries.
    find "$name" -type f | LC_ALL=C sort | zip -q -X -D -@ "$out"
  )
}

moxa_crlf_text() {
  sed 's/\r*$/\r/' "$1" >"$2"
}
