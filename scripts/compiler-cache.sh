# Sourced by the scripts that configure a build: ccache, where it is installed, keyed on paths
# relative to the source root ($root), lets a build reuse the objects of an earlier one in any
# clone, and the end to end's builds those of the main build. Sets `launcher` to the cmake
# arguments that put it in front of the compilers (empty without ccache).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
