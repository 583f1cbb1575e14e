# Bash completion for qvcfg: commands, their options, settings files, and
# the 133 key names after set, get and unset. The key names come from
# `qvcfg keys --json`, asked once per shell.

_qvcfg_keys() {
    if [[ -z ${_qvcfg_key_list-} ]]; then
        _qvcfg_key_list=$("${1:-qvcfg}" keys --json 2>/dev/null | sed -n 's/.*"key": "\([^"]*\)".*/\1/p')
    fi
    printf '%s\n' "$_qvcfg_key_list"
}

_qvcfg() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="show set check diff keys info get unset"
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --module) ((i++)) ;;
        -*) ;;
        *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [[ $prev == --module ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --module --version --help" -- "$cur"))
        return
    fi

    case $command in
    check)
        case $prev in
        --files-from) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --ignore) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--files-from --format=text --format=json --format=github --ignore
                --assume-zero --color=auto --color=always --color=never -q --quiet --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -f -X '!*.@(cfg|ini|CFG|INI)' -- "$cur") $(compgen -d -- "$cur"))
        fi
        ;;
    set | get | unset)
        # The first argument is the file, the others keys (set: KEY=VALUE).
        local files=0
        for ((i = i + 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
            --from-json) ((i++)) ;;
            -*) ;;
            *) files=1 ;;
            esac
        done
        if [[ $prev == --from-json ]]; then
            COMPREPLY=($(compgen -f -- "$cur"))
        elif [[ $cur == -* ]]; then
            local options="--help"
            [[ $command == set ]] && options="--dry-run --from-json --help"
            [[ $command == unset ]] && options="--dry-run --help"
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
        elif ((files == 0)); then
            COMPREPLY=($(compgen -f -X '!*.@(cfg|ini|CFG|INI)' -- "$cur") $(compgen -d -- "$cur"))
        else
            local suffix=""
            [[ $command == set ]] && suffix="="
            COMPREPLY=($(compgen -W "$(_qvcfg_keys "${COMP_WORDS[0]}")" -S "$suffix" -- "$cur"))
            [[ $command == set ]] && compopt -o nospace 2>/dev/null
        fi
        ;;
    show | diff)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -f -X '!*.@(cfg|ini|CFG|INI)' -- "$cur") $(compgen -d -- "$cur"))
        fi
        ;;
    keys) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
    info) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    esac
}

complete -o filenames -F _qvcfg qvcfg
