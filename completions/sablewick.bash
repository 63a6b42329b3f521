# bash completion for sablewick: subcommands, their options, and option values.
_sablewick() {
    local cur prev subcommand i at
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    subcommand=
    at=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            run|open|import|shortcuts|help) subcommand=${COMP_WORDS[i]}; at=$i; break ;;
        esac
    done
    # Once COMMAND has begun (a word after the subcommand that is no option or option
    # value), the rest is the command's: nothing of ours is offered.
    if [[ -n $subcommand && $subcommand != help ]]; then
        for ((i = at + 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
                -*) ;;
                *) case ${COMP_WORDS[i-1]} in
                       --format|--shell|--color|--max-body|-o|--output) ;;
                       *) COMPREPLY=(); return ;;
                   esac ;;
            esac
        done
    fi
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
    # Where COMMAND may start, only a word that begins with "-" asks for an option:
    # offering them all would put a "-" in front of the command.
    if [[ -n $subcommand && $subcommand != help && $cur != -* ]]; then
        COMPREPLY=()
        return
    fi
    case $subcommand in
        "") COMPREPLY=($(compgen -W "run open import shortcuts help --help --version -V" -- "$cur")) ;;
        run) COMPREPLY=($(compgen -W "--format --color --gui --clipboard --env --allow-files --max-requests --max-body --strict --fail --redact --body --include -i --output -o --help" -- "$cur")) ;;
        open) COMPREPLY=($(compgen -W "--send-now --print-url --clipboard --format --help" -- "$cur")) ;;
        import) COMPREPLY=($(compgen -W "--format --shell --redact --clipboard --env --allow-files --max-requests --help" -- "$cur")) ;;
        shortcuts) COMPREPLY=($(compgen -W "--format --help" -- "$cur")) ;;
        help) COMPREPLY=($(compgen -W "run open import shortcuts" -- "$cur")) ;;
    esac
}
complete -F _sablewick sablewick
