#!/usr/bin/env bash
# The pre-commit hook scripts/qvcfg-staged and the pre-commit framework's
# hook (.pre-commit-hooks.yaml) in scratch repositories, with the real git
# and the real pre-commit: each commit is checked as it is staged.
#   qvcfg_hook_test.sh QVCFG SOURCE_DIR WORK_DIR
set -u -o pipefail
qvcfg=$(realpath "$1") source=$(realpath "$2") work=$(realpath -m "$3")
golden=$source/tests/fixtures/qvcfg/hook
failures=0 cases=0

rm -rf "$work" && mkdir -p "$work" || exit 2
export QVCFG=$qvcfg
export GIT_CONFIG_GLOBAL=$work/gitconfig GIT_CONFIG_NOSYSTEM=1
export PRE_COMMIT_HOME=$work/pre-commit-home PRE_COMMIT_COLOR=never
git config --global user.name tester
git config --global user.email tester@example.invalid
git config --global init.defaultBranch main
git config --global core.quotePath true # the default: git quotes such names

good='[ZOD IZE Settings]
profile_id = 100
'
typo='[ZOD IZE Settings]
profle_id = 100
'

# fresh_repo NAME: a repository with one commit and the hook installed.
fresh_repo() {
  repo=$work/$1
  git init -q "$repo" && cd "$repo" || exit 2
  echo "presets" > README && git add README && git commit -q -m start || exit 2
  ln -s "$source/scripts/qvcfg-staged" .git/hooks/pre-commit
}

# expect NAME EXIT [GOLDEN]: the commit's exit code is EXIT (0 committed,
# 1 blocked) and its output is the golden file's, or empty.
expect() {
  local name=$1 want=$2 golden_file=${3:-}
  local out code
  out=$(git commit -q -m "$name" 2>&1)
  code=$?
  cases=$((cases + 1))
  [ $code -ne 0 ] && code=1
  local expected=""
  [ -n "$golden_file" ] && expected=$(cat "$golden/$golden_file")
  if [ "$code" != "$want" ] || [ "$out" != "$expected" ]; then
    echo "FAILED: $name: exit $code (expected $want)"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$out")
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# A typo staged, the working copy mended afterwards: the commit would carry
# the typo, so it is blocked.
fresh_repo staged-typo
printf '%s' "$typo" > a.cfg && git add a.cfg && printf '%s' "$good" > a.cfg
expect "staged typo, working copy fixed" 1 staged-typo.txt

# A good preset staged, the working copy broken afterwards: committed.
fresh_repo staged-good
printf '%s' "$good" > a.cfg && git add a.cfg && printf '%s' "$typo" > a.cfg
expect "staged good, working copy broken" 0

# Extensions in any letter case.
fresh_repo upper-case
printf '%s' "$typo" > UP.INI && git add UP.INI
expect "UP.INI" 1 upper-case.txt

# A name git quotes in its lists.
fresh_repo quoted-name
printf '%s' "$typo" > "télé.cfg" && git add "télé.cfg"
expect "télé.cfg" 1 quoted-name.txt

# Staged, then removed from the working copy: the staged bytes are checked.
fresh_repo removed-good
printf '%s' "$good" > gone.cfg && git add gone.cfg && rm gone.cfg
expect "staged good, removed from the working copy" 0
fresh_repo removed-typo
printf '%s' "$typo" > gone.cfg && git add gone.cfg && rm gone.cfg
expect "staged typo, removed from the working copy" 1 removed-typo.txt

# The staged project file applies, and a removal is not checked.
fresh_repo project-file
printf '[check]\nignore = unknown-key\n' > .qvcfg && printf '%s' "$typo" > a.cfg && git add .qvcfg a.cfg
expect "staged .qvcfg that ignores the code" 0
git rm -q a.cfg
expect "a preset removed" 0

# ---- The pre-commit framework -------------------------------------------
# A hook repository with this tree's hook definition and script, and a
# project that uses it by its commit.
hooks=$work/hook-repository
git init -q "$hooks" && mkdir -p "$hooks/scripts" &&
  cp "$source/.pre-commit-hooks.yaml" "$hooks/" && cp "$source/scripts/qvcfg-staged" "$hooks/scripts/" &&
  git -C "$hooks" add -A && git -C "$hooks" commit -q -m hooks || exit 2
rev=$(git -C "$hooks" rev-parse HEAD)

framework_repo() {
  repo=$work/$1
  git init -q "$repo" && cd "$repo" || exit 2
  printf 'repos:\n- repo: %s\n  rev: %s\n  hooks:\n  - id: qvcfg-check\n' "$hooks" "$rev" > .pre-commit-config.yaml
  git add .pre-commit-config.yaml && git commit -q -m start || exit 2
  pre-commit install >/dev/null || exit 2
}

# expect_framework NAME EXIT GOLDEN: the hook's own report is in the output.
expect_framework() {
  local name=$1 want=$2 golden_file=$3
  local out code
  out=$(git commit -q -m "$name" 2>&1)
  code=$?
  cases=$((cases + 1))
  [ $code -ne 0 ] && code=1
  if [ "$code" != "$want" ] || [[ "$out" != *"$(cat "$golden/$golden_file")"* ]]; then
    echo "FAILED: pre-commit: $name: exit $code (expected $want)"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  else
    echo "ok: pre-commit: $name"
  fi
}

framework_repo framework-typo
printf '%s' "$typo" > a.cfg && git add a.cfg && printf '%s' "$good" > a.cfg
expect_framework "staged typo, working copy fixed" 1 staged-typo.txt
framework_repo framework-good
printf '%s' "$good" > a.cfg && git add a.cfg && printf '%s' "$typo" > a.cfg
expect_framework "staged good, working copy broken" 0 empty.txt
framework_repo framework-upper
printf '%s' "$typo" > UP.INI && git add UP.INI
expect_framework "UP.INI" 1 upper-case.txt

echo "$((cases - failures)) passed, $failures failed"
[ $failures -eq 0 ]
