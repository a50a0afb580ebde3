# bash completion for tq: its commands, their options, the layouts, the
# hashes, the extensions convert knows, the code pages, and files.

_tq()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list check extract diff create add delete rename convert mount unmount identify"
    # The extensions convert knows, as tq convert --help lists them; the
    # tests hold the two equal.
    local extensions="tq tar tar.gz tgz tar.bz2 tar.xz txz tar.zst zip 7z cpio"
    # The code pages, as the help of --code-page lists them.
    local codepages="437 737 775 850 852 855 857 858 860 861 863 865 866 869 874 932 936 949 950"
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            list | check | extract | diff | create | add | delete | rename | convert | mount | unmount | identify)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done
    # Every command that reads a TQ file's names may guess their code page.
    local pages=$codepages
    [[ $command != create ]] && pages+=" auto"
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands -h --help --version" -- "$cur"))
        return
    fi
    case $cur in
        --layout=*)
            COMPREPLY=($(compgen -P --layout= -W "plain framed" -- "${cur#--layout=}"))
            return
            ;;
        --format=*)
            COMPREPLY=($(compgen -P --format= -W "$extensions" -- "${cur#--format=}"))
            return
            ;;
        --code-page=*)
            COMPREPLY=($(compgen -P --code-page= -W "$pages" -- "${cur#--code-page=}"))
            return
            ;;
    esac
    # With = among the word breaks, as bash has it, --layout=p comes as
    # three words: --layout, = and p; --layout= as two, the = being typed.
    local option=$prev
    if [[ $prev == = && COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
        cur=""
    fi
    case $option in
        --layout)
            COMPREPLY=($(compgen -W "plain framed" -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "$extensions" -- "$cur"))
            return
            ;;
        -e | --code-page)
            COMPREPLY=($(compgen -W "$pages" -- "$cur"))
            return
            ;;
        -C)
            # extract's target, create's and add's folder of files: folders either way
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        -T | --files-from)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --hash)
            COMPREPLY=($(compgen -W "md5 sha1 sha256" -- "$cur"))
            return
            ;;
        --exclude | --strip-components | -s)
            return
            ;;
    esac
    local options="-h --help"
    [[ $command != unmount && $command != identify ]] && options+=" -e --code-page"
    case $command in
        list) options+=" -l -v --json --hash --layout --exclude" ;;
        check) options+=" --salvage --json --hash --layout" ;;
        extract)
            options+=" --salvage -C --folder -k --keep-old-files --skip-old-files --strip-components --exclude -O --to-stdout -v -q --layout"
            ;;
        create) options+=" --framed --force -k --keep-old-files -v -q -C -T --files-from --exclude --dereference -s --flatten --short-names" ;;
        convert) options+=" --framed --force -k --keep-old-files -v -q --strip-components --exclude --format -s --flatten --short-names" ;;
        diff) options+=" --all --json --layout" ;;
        add) options+=" -k --keep-old-files -v -q -C -T --files-from --exclude --dereference -s --flatten --short-names --layout" ;;
        delete | rename) options+=" -q --layout" ;;
        mount) options+=" -f --layout" ;;
        identify) options+=" -r --dereference --json --hash" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if [[ $command == unmount ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _tq tq
