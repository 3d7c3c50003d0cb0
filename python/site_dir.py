"""Prints where this interpreter's modules go under an install prefix,
relative to it: the directory the interpreter searches there, when it
searches one (its user site for ~/.local, the site-packages of a virtual
environment or of another installation of Python, Debian's dist-packages
for /usr/local or /usr), else lib/pythonX.Y/ and dist-packages for Debian's
interpreters, site-packages for the others, to be put on PYTHONPATH.

    python3 site_dir.py PREFIX
"""
import os
import site
import sys
import sysconfig


def searched():
    """The directories this interpreter takes modules from by itself, the
    one it installs to first (a virtual environment's site-packages, say,
    where Debian's venvs also list dist-packages)."""
    on_path = [p for p in sys.path if p.endswith(("site-packages", "dist-packages"))]
    dirs = [sysconfig.get_path("platlib")]
    # The user site is searched once it exists; it may not yet.
    if site.ENABLE_USER_SITE:
        dirs.append(site.getusersitepackages())
    dirs += on_path
    return dirs


def main(prefix):
    prefix = os.path.realpath(prefix)
    version = "python%d.%d" % sys.version_info[:2]
    for path in searched():
        relative = os.path.relpath(os.path.realpath(path), prefix)
        # /usr holds /usr/local's directories too: only lib/... under it.
        if relative.startswith("lib" + os.sep):
            return relative
    debian = any(p.endswith("dist-packages") for p in sys.path)
    return os.path.join("lib", version, "dist-packages" if debian else "site-packages")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(main(sys.argv[1]))
