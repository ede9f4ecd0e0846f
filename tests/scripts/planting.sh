# Sourced by the planted-fault tests of the tree checks (scripts/check-*.py): a temporary copy of
# src/, apps/ and tools/, the check run on it, and one line planted into a file per case and taken
# out again. Sourced with the checkout and the check's name in scripts/ as its arguments;
# `failed` ends as 1 when a case failed.
repo=$1
checker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
mkdir "$work/tree"
cp -r "$repo/src" "$repo/apps" "$repo/tools" "$work/tree/"

check() { python3 "$repo/scripts/$checker" "$work/tree" >"$work/out" 2>&1; }

if ! check; then
    echo "FAIL: the tree as it is does not pass"
    cat "$work/out"
    exit 1
fi

# plant_cases CASE...: each case is "file|line|a text the report must hold of that file", the text
# empty when the tree with the line must pass.
plant_cases() {
    local c file line expected
    for c in "$@"; do
        IFS='|' read -r file line expected <<<"$c"
        [ -f "$work/tree/$file" ] || { echo "FAIL: no $file to plant into"; failed=1; continue; }
        printf '%s\n' "$line" >>"$work/tree/$file"
        if [ -z "$expected" ]; then
            if ! check; then
                echo "FAIL: $file with \"$line\" did not pass:"
                cat "$work/out"
                failed=1
            fi
        elif check; then
            echo "FAIL: $file with \"$line\" passed"
            failed=1
        elif ! grep -F "$file:" "$work/out" | grep -qF "$expected"; then
            echo "FAIL: $file with \"$line\": the report does not say \"$expected\" of that file:"
            cat "$work/out"
            failed=1
        fi
        cp "$repo/$file" "$work/tree/$file"
    done
}

# expect_report WHAT TEXT: the check of the tree as it now is fails and its report holds TEXT.
expect_report() {
    if check || ! grep -qF "$2" "$work/out"; then
        echo "FAIL: $1 passed, or was not named:"
        cat "$work/out"
        failed=1
    fi
}
