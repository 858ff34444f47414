# The report of bench/run.sh from its results ("CASE N ROUND wall user
# system peak-KiB" lines; round 0 is the warm-up): medians, the ratios taken
# round by round, the targets.
#
#   awk -f bench/report.awk -v sizes="10000 100000" -v runs=5 -v load=... -v procs=N RESULTS
    $3 > 0 {
        key = $1 SUBSEP $2
        wall[key, $3] = $4; cpu[key, $3] = $5 + $6
        if ($7 > rss[key]) rss[key] = $7
        times[key] = times[key] " " $4
    }
    function median(list,    v, k, i, j, t) {
        k = split(list, v, " ")
        for (i = 2; i <= k; i++) for (j = i; j > 1 && v[j] < v[j - 1]; j--) {
            t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
        }
        return k == 0 ? 0 : (k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2)
    }
    function low(list,    v, k, i, m) {
        k = split(list, v, " "); m = v[1]
        for (i = 2; i <= k; i++) if (v[i] < m) m = v[i]
        return m
    }
    function high(list,    v, k, i, m) {
        k = split(list, v, " "); m = v[1]
        for (i = 2; i <= k; i++) if (v[i] > m) m = v[i]
        return m
    }
    # The ratio a/b round by round, "" when either case is missing.
    function pairs(a, b, n,    r, list) {
        list = ""
        for (r = 1; r <= runs; r++)
            if (((a SUBSEP n, r) in wall) && ((b SUBSEP n, r) in wall) && wall[b SUBSEP n, r] > 0)
                list = list " " wall[a SUBSEP n, r] / wall[b SUBSEP n, r]
        return list
    }
    function row(key, label,    i) {
        for (i = 1; i <= ns; i++)
            if ((key SUBSEP n[i]) in times)
                printf "  %-38s %7d %9.3f %9.3f %8.1f\n", label, n[i], median(times[key SUBSEP n[i]]),
                       cpuMedian(key SUBSEP n[i]), rss[key SUBSEP n[i]] / 1024
    }
    function cpuMedian(key,    r, list) {
        list = ""
        for (r = 1; r <= runs; r++) if ((key, r) in cpu) list = list " " cpu[key, r]
        return median(list)
    }
    function ratioRow(a, b, label,    i, list) {
        for (i = 1; i <= ns; i++) {
            list = pairs(a, b, n[i])
            if (list == "") continue
            printf "  %-44s %7d %7.2f %7.2f %7.2f\n", label, n[i], low(list), median(list), high(list)
            ratio[a, b, n[i]] = median(list)
        }
    }
    function check(label, ok, figure) {
        printf "  %-66s %-9s %s\n", label, figure, ok ? "met" : "NOT MET"
    }
    END {
        ns = split(sizes, n, " ")
        printf "load average at the end %s on %d processors; %d rounds after a warm-up\n\n", load, procs, runs
        print "medians of the runs (times of different groups are not comparable):"
        printf "  %-38s %7s %9s %9s %8s\n", "case", "N", "seconds", "cpu s", "RSS MiB"
        row("one", "pelorun, 1 condition")
        row("fifty", "pelorun, 50 conditions")
        row("readfloor", "floor (a): read every message")
        row("distinct", "pelorun DUPE, distinct MSGIDs")
        row("half", "pelorun DUPE, half duplicates")
        row("pack1000", "pelorun PACK, 1000 destinations")
        row("packdry1000", "pelorun -n PACK, 1000 destinations")
        row("scan1000", "crashmail SCAN, 1000 destinations")
        row("packfloor1000", "floor (b), 1000 destinations")
        row("pack10", "pelorun PACK, 10 destinations")
        row("packdry10", "pelorun -n PACK, 10 destinations")
        row("scan10", "crashmail SCAN, 10 destinations")
        row("packfloor10", "floor (b), 10 destinations")
        row("unpack", "pelorun /U of the PACK packets")
        row("toss", "crashmail TOSS of the same")
        row("tosssync", "crashmail TOSS, then sync")
        print ""
        print "ratios within one round (time / time), min median max over the rounds:"
        ratioRow("scan1000", "pack1000", "SCAN / PACK, 1000 destinations")
        ratioRow("scan10", "pack10", "SCAN / PACK, 10 destinations")
        ratioRow("pack1000", "packfloor1000", "PACK / floor (b), 1000 destinations")
        ratioRow("pack10", "packfloor10", "PACK / floor (b), 10 destinations")
        ratioRow("packdry1000", "pack1000", "dry run / PACK, 1000 destinations")
        ratioRow("packdry10", "pack10", "dry run / PACK, 10 destinations")
        ratioRow("toss", "unpack", "TOSS / /U")
        ratioRow("tosssync", "unpack", "TOSS+sync / /U")
        ratioRow("one", "readfloor", "1 condition / floor (a)")
        ratioRow("fifty", "one", "50 conditions / 1 condition")
        ratioRow("half", "distinct", "DUPE half duplicates / distinct")
        print ""
        print "targets:"
        for (i = 1; i <= ns; i++) {
            split("10 1000", spreads, " ")
            for (s = 1; s <= 2; s++) {
                d = spreads[s]
                if (("scan" d, "pack" d, n[i]) in ratio)
                    check(sprintf("PACK at least 3x faster than SCAN, %d dest., at %d", d, n[i]),
                          ratio["scan" d, "pack" d, n[i]] >= 3,
                          sprintf("%.2fx", ratio["scan" d, "pack" d, n[i]]))
                if (("packdry" d, "pack" d, n[i]) in ratio)
                    check(sprintf("dry run of PACK no slower than PACK, %d dest., at %d", d, n[i]),
                          ratio["packdry" d, "pack" d, n[i]] <= 1,
                          sprintf("%.2fx", ratio["packdry" d, "pack" d, n[i]]))
                if (("pack" d, "packfloor" d, n[i]) in ratio)
                    check(sprintf("PACK within 1.3x of floor (b), %d dest., at %d", d, n[i]),
                          ratio["pack" d, "packfloor" d, n[i]] <= 1.3,
                          sprintf("%.2fx", ratio["pack" d, "packfloor" d, n[i]]))
            }
            if (n[i] <= 100000 && ("tosssync", "unpack", n[i]) in ratio) {
                check(sprintf("/U at least 1.5x faster than TOSS+sync at %d", n[i]),
                      ratio["tosssync", "unpack", n[i]] >= 1.5,
                      sprintf("%.2fx", ratio["tosssync", "unpack", n[i]]))
                check(sprintf("/U no slower than TOSS at %d", n[i]),
                      ratio["toss", "unpack", n[i]] >= 1,
                      sprintf("%.2fx", ratio["toss", "unpack", n[i]]))
            }
            if (("fifty", "one", n[i]) in ratio)
                check(sprintf("50 conditions at most 2x one condition at %d", n[i]),
                      ratio["fifty", "one", n[i]] <= 2, sprintf("%.2fx", ratio["fifty", "one", n[i]]))
            if (("half", "distinct", n[i]) in ratio)
                check(sprintf("DUPE flat: half duplicates at most 1.25x distinct at %d", n[i]),
                      ratio["half", "distinct", n[i]] <= 1.25,
                      sprintf("%.2fx", ratio["half", "distinct", n[i]]))
        }
        split("one fifty distinct half pack10 pack1000 unpack", keys, " ")
        for (i = 2; i <= ns; i++)
            for (k = 1; k in keys; k++) {
                a = keys[k] SUBSEP n[i]; b = keys[k] SUBSEP n[i - 1]
                if (!(a in times) || !(b in times)) continue
                limit = 1.1 * n[i] / n[i - 1]
                growth = median(times[a]) / median(times[b])
                check(sprintf("%s: time at %d / time at %d at most %.1f", keys[k], n[i], n[i - 1], limit),
                      growth <= limit, sprintf("%.2f", growth))
            }
        last = n[ns]
        split("one pack1000 pack10 unpack", peaks, " ")
        for (k = 1; k in peaks; k++)
            if ((peaks[k] SUBSEP last) in rss)
                check(sprintf("peak RSS of %s at %d at most 8 MiB", peaks[k], last),
                      rss[peaks[k] SUBSEP last] <= 8 * 1024,
                      sprintf("%.1f MiB", rss[peaks[k] SUBSEP last] / 1024))
    }
