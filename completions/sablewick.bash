# bash completion for sablewick: subcommands, their options, and option values.
_sablewick() {
    local cur prev subcommand i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    subcommand=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            run|open|import|shortcuts|help) subcommand=${COMP_WORDS[i]}; break ;;
        esac
    done
    case $prev in
        --format)
            if [[ $subcommand == import ]]; then
                COMPREPLY=($(compgen -W "text json curl" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "text json" -- "$cur"))
            fi
            return ;;
        --shell) COMPREPLY=($(compgen -W "bash cmd powershell" -- "$cur")); return ;;
        --color) COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
        --max-body) COMPREPLY=($(compgen -W "1G 100M none" -- "$cur")); return ;;
        -o|--output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    case $subcommand in
        "") COMPREPLY=($(compgen -W "run open import shortcuts help --help --version -V" -- "$cur")) ;;
        run) COMPREPLY=($(compgen -W "--format --color --gui --clipboard --env --allow-files --max-requests --max-body --strict --fail --redact --body --include -i --output -o --help" -- "$cur")) ;;
        open) COMPREPLY=($(compgen -W "--send-now --print-url --clipboard --format --help" -- "$cur")) ;;
        import) COMPREPLY=($(compgen -W "--format --shell --redact --env --allow-files --max-requests --help" -- "$cur")) ;;
        shortcuts) COMPREPLY=($(compgen -W "--format --help" -- "$cur")) ;;
        help) COMPREPLY=($(compgen -W "run open import shortcuts" -- "$cur")) ;;
    esac
}
complete -F _sablewick sablewick
