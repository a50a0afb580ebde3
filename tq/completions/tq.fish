# fish completion for tq: its commands, their options, the layouts, the
# extensions convert knows, the code pages, and files.

# The extensions convert knows, as tq convert --help lists them; the tests
# hold the two equal.
set -l tq_extensions tq tar tar.gz tgz tar.bz2 tar.xz txz tar.zst zip 7z cpio
# The code pages, as the help of --code-page lists them.
set -l tq_codepages 437 737 775 850 852 855 857 858 860 861 863 865 866 869 874 932 936 949 950
set -l tq_commands list check extract diff create add delete rename convert mount unmount identify
set -l no_command "not __fish_seen_subcommand_from $tq_commands"

complete -c tq -n $no_command -f -a list -d 'List the members of a TQ file'
complete -c tq -n $no_command -f -a check -d 'Read a TQ file whole and say whether it is sound'
complete -c tq -n $no_command -f -a extract -d 'Unpack the members of a TQ file'
complete -c tq -n $no_command -f -a diff -d 'Compare a TQ file with a folder or another TQ file'
complete -c tq -n $no_command -f -a create -d 'Pack files and folders into a new TQ file'
complete -c tq -n $no_command -f -a add -d 'Add files to a TQ file'
complete -c tq -n $no_command -f -a delete -d 'Delete members from a TQ file'
complete -c tq -n $no_command -f -a rename -d 'Rename a member or a folder of a TQ file'
complete -c tq -n $no_command -f -a convert -d 'Convert between TQ and tar, zip, 7z or cpio'
complete -c tq -n $no_command -f -a mount -d 'Show a TQ file as a read-only folder'
complete -c tq -n $no_command -f -a unmount -d 'Unmount a folder that tq mount made'
complete -c tq -n $no_command -f -a identify -d 'Say of each file whether it is a TQ file'
complete -c tq -n $no_command -l version -d 'Show the version'
complete -c tq -s h -l help -d 'Show the help'

complete -c tq -n '__fish_seen_subcommand_from list' -s l -d 'Long listing'
complete -c tq -n '__fish_seen_subcommand_from list' -s v -d 'Long listing'
complete -c tq -n '__fish_seen_subcommand_from list extract create add convert' -l exclude -x -d 'Leave out what this pattern picks'
complete -c tq -n '__fish_seen_subcommand_from extract convert' -l strip-components -x -d 'Drop the first N parts of each name'
complete -c tq -n '__fish_seen_subcommand_from list check diff' -l json -d 'One JSON object'
complete -c tq -n '__fish_seen_subcommand_from identify' -l json -d 'One JSON object a file'
complete -c tq -n '__fish_seen_subcommand_from list check' -l hash -x -a 'md5 sha1 sha256' -d "Each member's checksum"
complete -c tq -n '__fish_seen_subcommand_from identify' -l hash -x -a 'md5 sha1 sha256' -d "Each file's checksum"
complete -c tq -n '__fish_seen_subcommand_from identify' -s r -d 'Identify the files below each folder'
complete -c tq -n '__fish_seen_subcommand_from identify' -l dereference -d 'Follow symbolic links'
complete -c tq -n '__fish_seen_subcommand_from mount' -s f -d 'Stay in the foreground'
complete -c tq -n '__fish_seen_subcommand_from unmount' -x -a '(__fish_complete_directories)'
complete -c tq -n '__fish_seen_subcommand_from create' -s e -l code-page -x -a "$tq_codepages" -d 'The code page of the names'
complete -c tq -n '__fish_seen_subcommand_from list check extract diff add delete rename convert mount' -s e -l code-page -x -a "$tq_codepages auto" -d 'The code page of the names'
complete -c tq -n '__fish_seen_subcommand_from list check extract diff add delete rename mount' -l layout -x -a 'plain framed' -d 'Read as this layout'
complete -c tq -n '__fish_seen_subcommand_from check extract' -l salvage -d 'Take what of a damaged TQ file is whole'
complete -c tq -n '__fish_seen_subcommand_from extract' -s C -x -a '(__fish_complete_directories)' -d 'Unpack into this folder'
complete -c tq -n '__fish_seen_subcommand_from extract create add convert' -s k -l keep-old-files -d 'Refuse the run if a file exists'
complete -c tq -n '__fish_seen_subcommand_from extract' -l skip-old-files -d 'Skip each member whose file exists'
complete -c tq -n '__fish_seen_subcommand_from extract' -s O -l to-stdout -d 'Write the members to standard output'
complete -c tq -n '__fish_seen_subcommand_from extract create add convert' -s v -d 'Print each name'
complete -c tq -n '__fish_seen_subcommand_from extract create add delete rename convert' -s q -d 'Show no progress'
complete -c tq -n '__fish_seen_subcommand_from create convert' -l framed -d 'Write the framed layout'
complete -c tq -n '__fish_seen_subcommand_from create convert' -l force -d 'Replace any regular file'
complete -c tq -n '__fish_seen_subcommand_from create add' -s C -x -a '(__fish_complete_directories)' -d 'Find the files in this folder'
complete -c tq -n '__fish_seen_subcommand_from create add' -s T -l files-from -r -d 'Add the files this file names'
complete -c tq -n '__fish_seen_subcommand_from create add' -l dereference -d 'Follow symbolic links'
complete -c tq -n '__fish_seen_subcommand_from create add convert' -s s -x -d 'Rename by a basic regular expression'
complete -c tq -n '__fish_seen_subcommand_from create add convert' -l flatten -d 'Drop every folder part'
complete -c tq -n '__fish_seen_subcommand_from create add convert' -l short-names -d 'Give each name that does not fit a DOS short name'
complete -c tq -n '__fish_seen_subcommand_from convert' -l format -x -a "$tq_extensions" -d 'Write this format'
complete -c tq -n '__fish_seen_subcommand_from extract' -l folder -d 'Unpack into a new folder named after the archive'
complete -c tq -n '__fish_seen_subcommand_from diff' -l all -d 'Also the files no member names'
