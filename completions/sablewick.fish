# fish completion for sablewick: subcommands, their options, and option values.

set -l subcommands run open import shortcuts help

complete -c sablewick -f
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -s h -l help -d 'Show the help'
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -s V -l version -d 'Show the versions of sablewick and its libraries'
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -a run -d 'Import the command, send the request, show the result card'
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -a open -d 'Hand the command to Mirelet'
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -a import -d 'Show the request the command means, without sending it'
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -a shortcuts -d 'List the ready-made shortcuts'
complete -c sablewick -n "not __fish_seen_subcommand_from $subcommands" -a help -d 'Show the help of a subcommand'

complete -c sablewick -n "__fish_seen_subcommand_from help" -a 'run open import shortcuts'

complete -c sablewick -n "__fish_seen_subcommand_from run open import shortcuts" -l help -d 'Show the help'
complete -c sablewick -n "__fish_seen_subcommand_from run open shortcuts" -l format -x -a 'text json' -d 'Output for people or scripts'
complete -c sablewick -n "__fish_seen_subcommand_from import" -l format -x -a 'text json curl' -d 'Output for people, scripts or bash'

complete -c sablewick -n "__fish_seen_subcommand_from run" -l color -x -a 'auto always never' -d 'Colour in the terminal card'
complete -c sablewick -n "__fish_seen_subcommand_from run" -l gui -d 'Show the result card in a desktop window'
complete -c sablewick -n "__fish_seen_subcommand_from run open" -l clipboard -d 'Take the command from the clipboard'
complete -c sablewick -n "__fish_seen_subcommand_from run import" -l env -d 'Expand $NAME from the environment'
complete -c sablewick -n "__fish_seen_subcommand_from run import" -l allow-files -d 'Read the files the command names'
complete -c sablewick -n "__fish_seen_subcommand_from run import" -l max-requests -x -d 'The most requests a glob may make'
complete -c sablewick -n "__fish_seen_subcommand_from run" -l max-body -x -a '1G 100M none' -d 'The largest body --body keeps'
complete -c sablewick -n "__fish_seen_subcommand_from run" -l strict -d 'Send nothing when the import gives a warning'
complete -c sablewick -n "__fish_seen_subcommand_from run" -l fail -d 'Exit with status 22 on an HTTP error'
complete -c sablewick -n "__fish_seen_subcommand_from run import" -l redact -d 'Mask secrets in the echoed command'
complete -c sablewick -n "__fish_seen_subcommand_from run" -l body -d 'Print the whole body after the card'
complete -c sablewick -n "__fish_seen_subcommand_from run" -s i -l include -d 'Print the response status line and header fields'
complete -c sablewick -n "__fish_seen_subcommand_from run" -s o -l output -r -F -d 'Write the whole body into a file'
complete -c sablewick -n "__fish_seen_subcommand_from import" -l shell -x -a 'bash cmd powershell' -d 'The shell of --format curl'

complete -c sablewick -n "__fish_seen_subcommand_from open" -l send-now -d 'Ask Mirelet to send it at once'
complete -c sablewick -n "__fish_seen_subcommand_from open" -l print-url -d 'Print the import URL instead of opening it'
