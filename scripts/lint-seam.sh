#!/usr/bin/env bash
# Usage: scripts/lint-seam.sh
# Fails when a source of yel (its file layer in yel/file/, and the configuration store that
# writes through it) calls the system on a file, a name or a descriptor other than through
# the seam (yel/file/System.h), or branches by system: both belong to the seam's platform
# implementation alone. Outside the rule are that implementation (yel/file/SystemPosix.cpp),
# the helpers of yel::File (yel/File.cpp, yel/FileWalk.cpp), the configuration reader's
# stdio stream (fdopen, fgets, fclose: stdio names are not listed) and the unit tests. Calls
# on the process (its ids, signals, the clock) are not the seam's. A call is a listed name
# followed by "(", on its own or after "::", outside a line comment; a member call
# (".open(", "->close(") or one qualified by a namespace ("std::rename(") is not one.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"

allowed='^yel/(file/SystemPosix|File|FileWalk)\.cpp$'
calls='open|openat|creat|stat|lstat|fstat|fstatat|statx|access|faccessat|readlink|readlinkat'
calls+='|read|pread|readv|preadv|write|pwrite|writev|pwritev|lseek|truncate|ftruncate'
calls+='|fallocate|posix_fallocate|fsync|fdatasync|sync_file_range|fcntl|ioctl|dup|dup2|dup3|close'
calls+='|rename|renameat|renameat2|link|linkat|symlink|symlinkat|unlink|unlinkat|remove|rmdir'
calls+='|mkdir|mkdirat|mkfifo|mknod|flock|lockf|chown|fchown|fchownat|lchown|chmod|fchmod|fchmodat'
calls+='|[lf]?(list|get|set|remove)xattr|acl_[a-z_]+|getentropy|getrandom|issetugid|getauxval'
calls+='|opendir|fdopendir|readdir|closedir|rewinddir|scandir|realpath|getcwd|chdir|fchdir'
pattern="(^|[^.>A-Za-z0-9_:])(::)?($calls)[[:space:]]*\\("

found=0
for file in $(git ls-files 'yel/*.cpp' 'yel/*.h' | grep -Ev 'Test\.cpp$' | grep -Ev "$allowed"); do
  # Line comments go first, so that prose never counts as a call.
  hits=$(sed 's://.*$::' "$file" | grep -nE "$pattern" || true)
  branches=$(grep -nE '__APPLE__|__linux__' "$file" || true)
  if [ -n "$hits" ]; then
    echo "$hits" | sed "s|^|$file:|; s|\$|   <- a system call outside the seam (yel/file/System.h)|" >&2
    found=1
  fi
  if [ -n "$branches" ]; then
    echo "$branches" | sed "s|^|$file:|; s|\$|   <- a branch by system outside yel/file/SystemPosix.cpp|" >&2
    found=1
  fi
done
if [ "$found" -ne 0 ]; then
  echo "lint-seam: the file layer calls the system outside its seam" >&2
  exit 1
fi
echo "lint-seam: the file layer calls the system through its seam alone"
