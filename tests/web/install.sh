#!/bin/sh
# The viewers and the Chromium driver the web tests use, as package-lock.json
# pins them; installed again only when the lock file has changed.
set -e
cd "$(dirname "$0")"
# The web tests' fixture and the KTX2 client test may both run this at once:
# one npm ci at a time in this directory.
exec 9>.install.lock
flock 9
if cmp -s package-lock.json node_modules/.omniremap-lock 2>/dev/null; then exit 0; fi
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
cp package-lock.json node_modules/.omniremap-lock
