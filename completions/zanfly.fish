# fish completion for zanfly.
complete -c zanfly -f
complete -c zanfly -l display -x -a 'terminal window headless web' -d 'Where to show the screen'
complete -c zanfly -l fast -d 'Virtual time: no wall time, the same every time'
# --keys @FILE: file names after the @.
function __zanfly_key_files
    set -l token (commandline -ct)
    string match -q -- '@*' $token; or return
    set -l path (string sub -s 2 -- $token)
    for file in (__fish_complete_path $path)
        echo "@$file"
    end
end
complete -c zanfly -l keys -x -a '(__zanfly_key_files)' -d 'Keys typed at given times (TIME:KEY,...), or @FILE'
complete -c zanfly -l record -r -a '(__fish_complete_directories)' -d 'Write frames and audio.wav'
complete -c zanfly -l adapter -x -a 'color mono' -d 'The emulated display adapter'
complete -c zanfly -l startup-mode -x -a '0 1 2 3 4 5 6 7' -d 'The adapter mode at start'
complete -c zanfly -l drive -x -d 'Map a host directory as a DOS drive (LETTER=DIR)'
complete -c zanfly -l force -d 'Replace the recording already in the folder'
complete -c zanfly -l video -r -F -d 'Write the run as a video (.mp4, .webm, .gif)'
complete -c zanfly -l video-scale -x -a '1 2 3 4' -d 'The video at N times 640x480'
complete -c zanfly -l no-sound -d 'No sound device'
complete -c zanfly -l volume -x -d 'The live sound level in percent (0-100)'
complete -c zanfly -l pixels -x -a 'auto sixel kitty none' -d 'Terminal: a pixel protocol or cells'
complete -c zanfly -l symbols -x -a 'blocks braille sextants all' -d 'Terminal: the symbols cells may use'
complete -c zanfly -l fullscreen -d 'Window: start full screen'
complete -c zanfly -l scale -x -d 'Window: N times 640x480'
complete -c zanfly -s h -l help -d 'Show the options and exit'
complete -c zanfly -s V -l version -d 'Show the version and exit'
