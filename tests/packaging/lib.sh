# Helpers of the packaging tests (sourced).

fail() { echo "FAIL: $*" >&2; exit 1; }

# check_depends DEB PROGRAM: the package depends on no development package, and every library
# PROGRAM links against directly comes from a package that DEB depends on.
check_depends() {
    local deb=$1 program=$2 depends names soname path real owner
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$(basename "$deb") depends on: $depends"
    names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep -v '^$')
    if grep -- '-dev$' <<< "$names"; then fail "$(basename "$deb") depends on development packages"; fi
    for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldd "$program" | awk -v so="$soname" '$1 == so { print $3 }')
        [ -n "$path" ] || fail "ldd does not find $soname"
        real=$(readlink -f "$path")
        # Merged /usr: dpkg may know the file under /lib or under /usr/lib.
        owner=$( (dpkg -S "$real" 2> /dev/null || dpkg -S "${real#/usr}" 2> /dev/null || dpkg -S "$path" 2> /dev/null) \
            | head -1 | cut -d: -f1)
        [ -n "$owner" ] || fail "no package owns $real"
        grep -qx "$owner" <<< "$names" \
            || fail "$soname comes from $owner, which $(basename "$deb") does not depend on"
    done
}

# check_contents DEB PATH...: each path (without the leading ./) is in the package.
check_contents() {
    local deb=$1 list
    shift
    list=$(dpkg-deb -c "$deb")
    for f in "$@"; do
        grep -q " \./$f\$" <<< "$list" || fail "$f is not in $(basename "$deb")"
    done
}
