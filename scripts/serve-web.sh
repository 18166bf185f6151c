#!/usr/bin/env bash
# Serves the web page built by scripts/build-web.sh on this machine only: http://127.0.0.1:PORT/
# Usage: serve-web.sh [PORT] [FOLDER]   (default 8070, build/web)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8070}
folder=${2:-build/web}
[ -f "$folder/index.html" ] || { echo "$folder is empty: run scripts/build-web.sh first" >&2; exit 1; }
echo "Serving $folder on http://127.0.0.1:$port/ (Ctrl+C stops)" >&2
# Every answer says "no-cache": the browser may keep the files, but asks each time whether they changed,
# so a rebuilt page or .wasm is seen at the next load instead of hours later by the files' age. Whether a
# file changed is told by its ETag (its time to the nanosecond and its size): "not modified" costs nothing,
# and two builds within one second are still told apart.
exec python3 - "$port" "$folder" <<'PY'
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    etag = None

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        self.etag = None
        if os.path.isfile(path):
            st = os.stat(path)
            self.etag = '"%x-%x"' % (st.st_mtime_ns, st.st_size)
            if self.headers.get("If-None-Match") == self.etag:
                self.send_response(304)
                self.end_headers()
                return None
        del self.headers["If-Modified-Since"]  # the ETag decides
        return super().send_head()

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        if self.etag:
            self.send_header("ETag", self.etag)
        super().end_headers()


handler = functools.partial(Handler, directory=sys.argv[2])
try:
    http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
except KeyboardInterrupt:
    pass
PY
